#include "CliRun.h"

#include <unistd.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "CreateRequest.h"
#include "ErrorBoxText.h"
#include "Failure.h"
#include "FolderList.h"
#include "FolderRun.h"
#include "FolderTree.h"
#include "GalleryRun.h"
#include "Jobs.h"
#include "TerminalProgress.h"

#ifndef PIXELQUARRY_VERSION
#define PIXELQUARRY_VERSION "unknown"
#endif

namespace pqcli {

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
    return (folder == "/" ? folder : folder + "/") + name;
}

// Passes a folder run's progress on and notes whether the run showed it. A run shows its
// progress exactly when the folder lists two or more JPEG files, so one that returns without
// having shown it has passed the folder over and written nothing.
class WatchedProgress final : public pq::ProgressDisplay {
  public:
    explicit WatchedProgress(pq::ProgressDisplay& display) : display_(display) {}
    void Show(const std::string& caption) override {
        shown = true;
        display_.Show(caption);
    }
    void SetMaxValue(std::int32_t maxValue) override { display_.SetMaxValue(maxValue); }
    void AddProgress(std::int32_t delta) override { display_.AddProgress(delta); }
    void Hide() override { display_.Hide(); }

    bool shown = false;

  private:
    pq::ProgressDisplay& display_;
};

}  // namespace

std::string GalleryAddress(const std::string& folder) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string address = "file://";
    for (const unsigned char c : InFolder(folder, "index.html")) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' || c == '_' ||
                           c == '~';
        if (plain) {
            address += static_cast<char>(c);
        } else {
            address += '%';
            address += kHex[c >> 4];
            address += kHex[c & 15];
        }
    }
    return address;
}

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
    std::string photoInFailure;  // the photograph whose failure ended the run, if one did
    std::vector<std::string> galleries;
    int photoFailures = 0;
    const pq::PhotoFailureHandler onPhotoFailure = [&](const std::string& photoName,
                                                       const pq::Failure& failure) {
        if (!options.keepGoing) {
            photoInFailure = photoName;
            return false;
        }
        if (drawProgress) bar.Hide();  // the line goes where the bar was; it is redrawn
        std::fprintf(err, "pixelquarry-cli: %s (%s)\n", pq::ErrorBoxText(failure.what()).c_str(),
                     InFolder(folderInRun, photoName).c_str());
        ++photoFailures;
        return true;
    };
    pq::RunOptions runOptions;
    runOptions.jobs = options.jobs > 0 ? options.jobs : pq::DefaultJobCount();
    runOptions.update = options.update;
    runOptions.onPhotoFailure = onPhotoFailure;
    pq::GalleryRun run(runOptions);
    // One folder of the set, opened by the request (FOLDER alone is opened by the run itself,
    // with `folderFd` -1); `total` is 0 for a single folder, which shows no count.
    auto runFolder = [&](const std::string& folder, int folderFd, int number, int total) {
        folderInRun = folder;
        if (total > 0) {
            bar.SetPrefix("folder " + std::to_string(number) + " of " + std::to_string(total) +
                          ": ");
        }
        WatchedProgress watched(progress);
        if (folderFd < 0) {
            run.ProcessFolder(folder, options.settings, watched);
        } else {
            run.ProcessFolder(folderFd, folder, options.settings, watched);
        }
        if (watched.shown) {
            galleries.push_back(folder);
        } else if (!options.quiet) {
            // Otherwise a folder passed over looks like a program that did nothing.
            std::fprintf(err,
                         "pixelquarry-cli: %s left without a gallery: fewer than two .jpg files\n",
                         folder.c_str());
        }
    };

    int status = 0;
    try {
        if (options.tree) {
            const pq::FolderTree tree(options.folder);
            const int total = static_cast<int>(tree.Folders().size());
            std::vector<pq::PlannedFolder> planned;
            for (std::size_t k = 0; k < tree.Folders().size(); ++k) {
                planned.push_back({tree.Folders()[k].path, [&tree, k] { return tree.Open(k); }});
            }
            run.PlanFolders(std::move(planned));
            tree.Visit([&](std::size_t index, int folderFd) {
                runFolder(tree.Folders()[index].path, folderFd, static_cast<int>(index) + 1, total);
            });
        } else if (options.recursive) {
            // The window's request: FOLDER opened in the folder list, its entry selected.
            const pq::FolderList folderList(options.folder);
            const int total = folderList.Count() - folderList.SelectedIndex();
            run.PlanFolders(pq::RequestFolders(folderList, true));
            int number = 0;
            pq::CreateRequest(folderList, true, [&](const std::string& folder, int folderFd) {
                runFolder(folder, folderFd, ++number, total);
            });
        } else {
            runFolder(options.folder, -1, 1, 0);
        }
    } catch (const pq::Failure& failure) {
        // Named like a photograph left out with --keep-going: the photograph, else the folder.
        const std::string where = !photoInFailure.empty() ? InFolder(folderInRun, photoInFailure)
                                  : !folderInRun.empty()  ? folderInRun
                                                          : options.folder;
        std::fprintf(err, "pixelquarry-cli: %s (%s)\n", pq::ErrorBoxText(failure.what()).c_str(),
                     where.c_str());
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
    // Where to look at what was made, also when a failure ended the run after some galleries.
    if (!options.quiet) {
        for (const std::string& folder : galleries) {
            std::fprintf(out, "%s\n", GalleryAddress(folder).c_str());
        }
    }
    return status;
}

}  // namespace pqcli
