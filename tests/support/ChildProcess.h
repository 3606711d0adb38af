#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace pqtest {

// Runs `work` in a forked child and returns the text it produced, or nothing when the child
// has not finished within `limit` (it is then killed), so a test of something that might hang
// fails instead of hanging the suite. A child that throws or dies gives "child failed".
std::optional<std::string> RunInChildWithin(std::chrono::milliseconds limit,
                                            const std::function<std::string()>& work);

// Whether the thread `tid` of this process is asleep (state S in /proc: blocked in a wait of
// its own, not running nor ready to run). False for 0 or a thread that does not exist.
bool ThreadIsAsleep(int tid);

}  // namespace pqtest
