#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "CliRun.h"
#include "SignalCleanup.h"

int main(int argc, char** argv) {
    // The listing orders names by the user's collation.
    std::setlocale(LC_ALL, "");
    // An interrupted run leaves no temporary file behind.
    pq::InstallSignalCleanup();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return pqcli::RunCli(arguments, stdout, stderr);
}
