#include "CliRun.h"

#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "CreateRequest.h"
#include "Failure.h"
#include "FolderList.h"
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

    if (options.printFolders) {
        try {
            for (const std::string& folder : SelectedFolders(options)) {
                std::fputs(folder.c_str(), out);
                std::fputc(options.nulSeparated ? '\0' : '\n', out);
            }
        } catch (const pq::Failure& failure) {
            std::fprintf(err, "pixelquarry-cli: %s\n", pq::ErrorBoxText(failure.what()).c_str());
            return 1;
        }
        return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
    }

    const bool drawProgress = !options.quiet && ::isatty(::fileno(err));
    TerminalProgress bar(err);
    pq::NoProgress silent;
    pq::ProgressDisplay& progress = drawProgress ? static_cast<pq::ProgressDisplay&>(bar) : silent;

    std::string folderInRun;
    int photoFailures = 0;
    pq::PhotoFailureHandler onPhotoFailure;
    if (options.keepGoing) {
        onPhotoFailure = [&](const std::string& photoName, const pq::Failure& failure) {
            if (drawProgress) bar.Hide();  // the line goes where the bar was; it is redrawn
            const std::string photoPath =
                (folderInRun == "/" ? folderInRun : folderInRun + "/") + photoName;
            std::fprintf(err, "pixelquarry-cli: %s (%s)\n",
                         pq::ErrorBoxText(failure.what()).c_str(), photoPath.c_str());
            ++photoFailures;
            return true;
        };
    }
    // One folder of the set; `total` is 0 for a single folder, which shows no count.
    auto runFolder = [&](const std::string& folder, int number, int total) {
        folderInRun = folder;
        if (total > 0) {
            bar.SetPrefix("folder " + std::to_string(number) + " of " + std::to_string(total) +
                          ": ");
        }
        pq::ProcessFolder(folder, options.settings, progress, onPhotoFailure);
    };

    int status = 0;
    try {
        if (options.tree) {
            const std::vector<std::string> folders = SelectedFolders(options);
            const int total = static_cast<int>(folders.size());
            for (int k = 0; k < total; ++k) runFolder(folders[k], k + 1, total);
        } else if (options.recursive) {
            // The window's request: FOLDER opened in the folder list, its entry selected.
            const pq::FolderList folderList(options.folder);
            const int total = folderList.Count() - folderList.SelectedIndex();
            int number = 0;
            pq::CreateRequest(folderList, true, [&](const std::string& folder) {
                runFolder(folder, ++number, total);
            });
        } else {
            runFolder(options.folder, 1, 0);
        }
    } catch (const pq::Failure& failure) {
        std::fprintf(err, "pixelquarry-cli: %s\n", pq::ErrorBoxText(failure.what()).c_str());
        status = 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "pixelquarry-cli: %s\n",
                     pq::ErrorBoxText(pq::OutOfMemory().what()).c_str());
        status = 1;
    }
    if (photoFailures > 0) {
        std::fprintf(err, "pixelquarry-cli: %d %s left out\n", photoFailures,
                     photoFailures == 1 ? "photograph" : "photographs");
        status = 1;
    }
    return status;
}

}  // namespace pqcli
