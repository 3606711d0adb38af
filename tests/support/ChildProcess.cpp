/*
 * Helpers for tests of code that might block. RunInChildWithin forks, lets the child send its text
 * through a pipe and reads it until end of file or the deadline, then reaps the child in either
 * case. ThreadIsAsleep reads a thread's state from /proc.
 */
#include "ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace pqtest {

std::optional<std::string> RunInChildWithin(std::chrono::milliseconds limit,
                                            const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string text;
        try {
            text = work();
        } catch (...) {
            ::_exit(4);
        }
        // A write to a pipe may take just part of the text, so the rest is sent in further rounds.
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(pipeFds[1], text.data() + done, text.size() - done);
            if (n <= 0) ::_exit(5);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool finished = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a millisecond left counts as 0 and ends the wait; a negative timeout would
        // make poll wait for ever.
        if (left.count() <= 0) break;
        pollfd in{pipeFds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the check of the time left
        // decides whether to stop.
        if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        // End of file arrives once no process holds the write end, which is why the parent closed
        // its own copy before reading.
        if (n <= 0) {
            finished = true;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // The kill must come before waitpid, which would otherwise block on a child that hangs.
    if (!finished) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!finished) return std::nullopt;
    // Exit code 4 means that work threw and 5 that the pipe write failed; death by a signal fails
    // WIFEXITED.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return text;
}

bool ThreadIsAsleep(int tid) {
    if (tid <= 0) return false;
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // "tid (name) S ...": the name may hold spaces and brackets, the state follows the last ')'.
    const std::size_t close = line.rfind(')');
    // In "12 (a b) S 1" the last ')' is at index 7, so the state is at index 9.
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

}  // namespace pqtest
