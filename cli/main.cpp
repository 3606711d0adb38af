#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "CliRun.h"

int main(int argc, char** argv) {
    // The listing orders names by the user's collation.
    std::setlocale(LC_ALL, "");
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return pqcli::RunCli(arguments, stdout, stderr);
}
