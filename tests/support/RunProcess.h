#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace pqtest {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

struct ProcessOptions {
    // The child's address space in bytes (RLIMIT_AS, as `ulimit -v` sets it); 0 for no limit.
    std::size_t addressSpaceLimit = 0;
    // Above 0, stderr is a pseudo-terminal this many columns wide instead of a pipe; what is
    // drawn on it is collected in `err`, with the terminal's "\r\n" for every "\n".
    unsigned short terminalColumns = 0;
    // "NAME=value" entries added to the child's environment (a preloaded library, say).
    std::vector<std::string> environment;
};

// Runs a program with arguments (no shell) and collects its exit code and output. Standard
// input is /dev/null; stdout and stderr are pipes, so the program sees no terminal.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

// Starts a program with arguments (no shell), its stdout and stderr thrown away, and returns
// at once: its process id, for the caller to signal and wait for, or -1 when it cannot start.
pid_t StartQuietly(const std::vector<std::string>& programAndArguments);

}  // namespace pqtest
