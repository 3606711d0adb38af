#include "CliRun.h"

#include <unistd.h>

#include "CliOptions.h"
#include "Failure.h"
#include "FolderRun.h"
#include "TerminalProgress.h"

#ifndef PIXELQUARRY_VERSION
#define PIXELQUARRY_VERSION "unknown"
#endif

namespace pqcli {

int RunCli(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    std::vector<std::string> withProgramName{"pixelquarry-cli"};
    withProgramName.insert(withProgramName.end(), arguments.begin(), arguments.end());
    ParseResult parsed = ParseArguments(withProgramName);
    if (!parsed.options) {
        std::fprintf(err, "pixelquarry-cli: %s\n%s", parsed.usageError.c_str(),
                     UsageText().c_str());
        return 2;
    }
    const CliOptions& options = *parsed.options;
    if (options.showHelp) {
        std::fputs(UsageText().c_str(), out);
        return 0;
    }
    if (options.showVersion) {
        std::fprintf(out, "pixelquarry-cli %s\n", PIXELQUARRY_VERSION);
        return 0;
    }

    const bool drawProgress = !options.quiet && ::isatty(::fileno(err));
    TerminalProgress bar(err, TerminalColumns(::fileno(err)));
    pq::NoProgress silent;
    pq::ProgressDisplay& progress = drawProgress ? static_cast<pq::ProgressDisplay&>(bar) : silent;
    try {
        pq::ProcessFolder(options.folder, options.settings, progress);
    } catch (const pq::Failure& failure) {
        std::fprintf(err, "pixelquarry-cli: %s\n", pq::ErrorBoxText(failure.what()).c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "pixelquarry-cli: Out of memory.\n");
        return 1;
    }
    return 0;
}

}  // namespace pqcli
