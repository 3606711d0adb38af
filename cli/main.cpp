#include <clocale>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <pixelquarry/SignalCleanup.h>

#include "CliRun.h"

int main(int argc, char** argv) {
    // The listing orders names by the user's collation.
    std::setlocale(LC_ALL, "");
    // An interrupted run leaves no temporary file behind.
    pq::InstallSignalCleanup();
    try {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        return pqcli::RunCli(arguments, stdout, stderr);
    } catch (const std::bad_alloc&) {
        // Not even the arguments could be copied: RunCli's own line, as far as it goes.
        std::fputs("pixelquarry-cli: Cannot allocate memory.\n", stderr);
        return 1;
    }
}
