/*
 * Forks a child that gives up root, does the work there and sends the text back through a pipe.
 * The parent reads that pipe to its end first and collects the exit status after.
 */
#include "OrdinaryUser.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace pqtest {

std::string RunAsOrdinaryUser(const std::function<std::string()>& work) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        close(pipeFds[0]);
        // The group goes first: once setuid has dropped root, setgid would be refused.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        std::string text;
        try {
            text = work();
        } catch (...) {
            _exit(4);
        }
        for (std::size_t done = 0; done < text.size();) {
            ssize_t n = write(pipeFds[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(5);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    // While the parent held a write end itself, read would never report the end of the text.
    close(pipeFds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The message shows the raw wait status, so exit code 3 reads as 768 on Linux.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the ordinary user's work did not finish (status " +
                                 std::to_string(status) + ")");
    }
    return text;
}

}  // namespace pqtest
