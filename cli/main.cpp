#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>
#include <pixelquarry/SignalCleanup.h>

#include "CliRun.h"
#include "Messages.h"

int main(int argc, char** argv) {
    // The listing orders names by the user's collation.
    std::setlocale(LC_ALL, "");
    // An interrupted run leaves no temporary file behind.
    pq::InstallSignalCleanup();
    int status = 1;
    pqcli::Catching(
        [&] {
            const std::vector<std::string> arguments(argv + 1, argv + argc);
            status = pqcli::RunCli(arguments, stdout, stderr);
        },
        // Only memory gets here: not even the arguments could be copied, or it ran out again
        // while RunCli told of a failure. Its line, made without memory.
        [&](const pq::Failure&) {
            pqcli::Say(stderr, pqcli::OutOfMemoryText());
            status = 1;
        });
    return status;
}
