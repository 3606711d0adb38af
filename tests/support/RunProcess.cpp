/*
 * Starts child programs in two ways. RunProcess forks, redirects the three standard streams,
 * gathers both outputs until they close and only then waits for the exit code. StartQuietly spawns
 * with the output discarded and leaves the waiting to its caller. Polling both outputs together
 * keeps a child from blocking on one full pipe while the parent reads the other.
 */
#include "RunProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace pqtest {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
    if (options.terminalColumns > 0) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = options.terminalColumns;
        // [0] is the terminal's side that the test reads, [1] the one the program writes on.
        if (openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
    } else if (pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Both arrays are filled before the fork, so the child need not allocate between fork and
    // execve. They only point into the strings of the caller and the environment, which must
    // outlive the call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
    for (const std::string& entry : options.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        // Set in the child alone; the limit survives execve, and the parent stays unlimited.
        if (options.addressSpaceLimit > 0) {
            const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails, since a successful call does not return.
        _exit(127);
    }
    // The parent has to drop its write ends, or the outputs would never reach their end.
    close(outPipe[1]);
    close(errPipe[1]);
    ProcessResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // poll ignores a negative descriptor and clears its revents, so a finished stream can
            // keep its place in the array.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                // A pipe ends with 0, a pseudo-terminal on Linux with an error once its last
                // writer is gone; both end the stream here.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

pid_t StartQuietly(const std::vector<std::string>& programAndArguments) {
    std::vector<char*> argv;
    for (const std::string& argument : programAndArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // The first string is used as a path, without a search through PATH. Failure comes back as the
    // return value, not in errno.
    const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

}  // namespace pqtest
