#pragma once

#include <string>
#include <vector>

namespace pqtest {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs a program with arguments (no shell) and collects its exit code and output. Standard
// input is /dev/null; stdout and stderr are pipes, so the program sees no terminal.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace pqtest
