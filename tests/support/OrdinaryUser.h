#pragma once

#include <functional>
#include <string>

namespace pqtest {

// Runs `work` in a child process as an ordinary user (uid and gid 65534 when the tests run
// as root, which may read and write anything) and returns the text it produced. Permission
// cases are tested this way instead of being skipped under root. The folders involved must
// be reachable for that user.
std::string RunAsOrdinaryUser(const std::function<std::string()>& work);

}  // namespace pqtest
