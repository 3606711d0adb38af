#include "CliRun.h"

#include <unistd.h>

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <pixelquarry/CreateRequest.h>
#include <pixelquarry/ErrorBoxText.h>
#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>
#include <pixelquarry/FolderRun.h>
#include <pixelquarry/FolderTree.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/Jobs.h>
#include <pixelquarry/Version.h>

#include "CliOptions.h"
#include "TerminalProgress.h"

namespace pqcli {

namespace {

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
    for (const unsigned char c : pq::PathInFolder(folder, "index.html")) {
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

namespace {

// Prints the folders the options select, each ended by a newline or a NUL byte; the exit status.
int PrintFolders(const CliOptions& options, std::FILE* out, std::FILE* err) {
    try {
        for (const std::string& folder : SelectedFolders(options)) {
            std::fputs(folder.c_str(), out);
            std::fputc(options.nulSeparated ? '\0' : '\n', out);
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "pixelquarry-cli: %s\n",
                     pq::ErrorBoxText(pq::OutOfMemory().what()).c_str());
        return 1;
    } catch (const std::exception& failure) {
        std::fprintf(err, "pixelquarry-cli: %s\n", pq::ErrorBoxText(failure.what()).c_str());
        return 1;
    }
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

// The galleries of the folders the options select, and what the user is told on the way: the
// progress bar, photographs left out, folders passed over, the failure that ended the run and
// the addresses of the galleries written.
class GalleriesRun {
  public:
    GalleriesRun(const CliOptions& options, std::FILE* out, std::FILE* err)
        : options_(options),
          out_(out),
          err_(err),
          drawProgress_(!options.quiet && ::isatty(::fileno(err))),
          bar_(err),
          run_(MakeRunOptions()) {}

    // Runs every folder of the set; the exit status.
    int Run() {
        int status = 0;
        try {
            RunFolderSet();
        } catch (const pq::Failure& failure) {
            ReportEndingFailure(failure.what());
            status = 1;
        } catch (const std::bad_alloc&) {
            ReportEndingFailure(pq::OutOfMemory().what());
            status = 1;
        } catch (const std::exception& failure) {
            // An internal check that failed (a std::logic_error, say) is reported like any
            // failure, where it happened, instead of ending the program without a word.
            ReportEndingFailure(failure.what());
            status = 1;
        }
        if (photoFailures_ > 0) {
            std::fprintf(err_, "pixelquarry-cli: %d %s left out\n", photoFailures_,
                         photoFailures_ == 1 ? "photograph" : "photographs");
            status = 1;
        }
        // Where to look at what was made, also when a failure ended the run after some galleries.
        if (!options_.quiet) {
            for (const std::string& folder : galleries_) {
                std::fprintf(out_, "%s\n", GalleryAddress(folder).c_str());
            }
        }
        return status;
    }

  private:
    pq::RunOptions MakeRunOptions() {
        pq::RunOptions runOptions;
        runOptions.jobs = options_.jobs > 0 ? options_.jobs : pq::DefaultJobCount();
        runOptions.update = options_.update;
        runOptions.onPhotoFailure = [this](const std::string& photoName,
                                           const pq::Failure& failure) {
            return OnPhotoFailure(photoName, failure);
        };
        runOptions.onFolderBusy = [this](const std::string& folder, bool waiting) {
            if (!waiting) return;
            // Said even with --quiet: a run that seems to hang must tell the user why.
            if (drawProgress_) bar_.Hide();
            std::fprintf(err_, "pixelquarry-cli: waiting for another run writing in %s\n",
                         folder.c_str());
        };
        return runOptions;
    }

    bool OnPhotoFailure(const std::string& photoName, const pq::Failure& failure) {
        if (!options_.keepGoing) {
            photoInFailure_ = photoName;
            return false;
        }
        if (drawProgress_) bar_.Hide();  // the line goes where the bar was; it is redrawn
        std::fprintf(err_, "pixelquarry-cli: %s (%s)\n", pq::ErrorBoxText(failure.what()).c_str(),
                     pq::PathInFolder(folderInRun_, photoName).c_str());
        ++photoFailures_;
        return true;
    }

    void RunFolderSet() {
        if (options_.tree) {
            const pq::FolderTree tree(options_.folder);
            const int total = static_cast<int>(tree.Folders().size());
            std::vector<pq::PlannedFolder> planned;
            for (std::size_t k = 0; k < tree.Folders().size(); ++k) {
                planned.push_back({tree.Folders()[k].path, [&tree, k] { return tree.Open(k); }});
            }
            run_.PlanFolders(std::move(planned));
            tree.Visit([&](std::size_t index, int folderFd) {
                RunFolder(tree.Folders()[index].path, folderFd, static_cast<int>(index) + 1, total);
            });
        } else if (options_.recursive) {
            // The window's request: FOLDER opened in the folder list, its entry selected.
            const pq::FolderList folderList(options_.folder);
            const int total = folderList.Count() - folderList.SelectedIndex();
            run_.PlanFolders(pq::RequestFolders(folderList, true));
            int number = 0;
            pq::CreateRequest(folderList, true, [&](const std::string& folder, int folderFd) {
                RunFolder(folder, folderFd, ++number, total);
            });
        } else {
            RunFolder(options_.folder, -1, 1, 0);
        }
    }

    // One folder of the set, opened by the request (FOLDER alone is opened by the run itself,
    // with `folderFd` -1); `total` is 0 for a single folder, which shows no count.
    void RunFolder(const std::string& folder, int folderFd, int number, int total) {
        folderInRun_ = folder;
        if (total > 0) {
            bar_.SetPrefix("folder " + std::to_string(number) + " of " + std::to_string(total) +
                           ": ");
        }
        WatchedProgress watched(drawProgress_ ? static_cast<pq::ProgressDisplay&>(bar_) : silent_);
        if (folderFd < 0) {
            run_.ProcessFolder(folder, options_.settings, watched);
        } else {
            run_.ProcessFolder(folderFd, folder, options_.settings, watched);
        }
        if (watched.shown) {
            galleries_.push_back(folder);
        } else if (!options_.quiet) {
            // Otherwise a folder passed over looks like a program that did nothing.
            std::fprintf(err_,
                         "pixelquarry-cli: %s left without a gallery: fewer than two .jpg files\n",
                         folder.c_str());
        }
    }

    // Named like a photograph left out with --keep-going: the photograph, else the folder.
    void ReportEndingFailure(const std::string& message) const {
        const std::string where = !photoInFailure_.empty()
                                      ? pq::PathInFolder(folderInRun_, photoInFailure_)
                                  : !folderInRun_.empty() ? folderInRun_
                                                          : options_.folder;
        std::fprintf(err_, "pixelquarry-cli: %s (%s)\n", pq::ErrorBoxText(message).c_str(),
                     where.c_str());
    }

    const CliOptions& options_;
    std::FILE* out_;
    std::FILE* err_;
    bool drawProgress_;
    TerminalProgress bar_;
    pq::NoProgress silent_;
    pq::GalleryRun run_;
    std::string folderInRun_;
    std::string photoInFailure_;  // the photograph whose failure ended the run, if one did
    std::vector<std::string> galleries_;
    int photoFailures_ = 0;
};

}  // namespace

namespace {

int RunCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    std::vector<std::string> withProgramName{"pixelquarry-cli"};
    withProgramName.insert(withProgramName.end(), arguments.begin(), arguments.end());
    ParseResult parsed = ParseArguments(withProgramName);
    if (!parsed.options) {
        // The error alone, with where to read more: thirty lines of usage would bury it.
        std::fprintf(err,
                     "pixelquarry-cli: %s\nTry 'pixelquarry-cli --help' for more information.\n",
                     parsed.usageError.c_str());
        return 2;
    }
    const CliOptions& options = *parsed.options;
    if (options.showHelp) {
        std::fputs(UsageText().c_str(), out);
        return 0;
    }
    if (options.showVersion) {
        std::fprintf(out, "pixelquarry-cli %s\n", pq::kVersion);
        return 0;
    }
    if (options.printFolders) return PrintFolders(options, out, err);
    try {
        return GalleriesRun(options, out, err).Run();
    } catch (const std::bad_alloc&) {
        // Before the run began (its own handler names the folder it is in).
        std::fprintf(err, "pixelquarry-cli: %s (%s)\n",
                     pq::ErrorBoxText(pq::OutOfMemory().what()).c_str(), options.folder.c_str());
        return 1;
    }
}

// One failure line for whatever escaped the parts that name the folder as well.
void ReportFailure(std::FILE* err, const char* message) {
    std::fprintf(err, "pixelquarry-cli: %s\n", pq::ErrorBoxText(message).c_str());
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    try {
        return RunCommand(arguments, out, err);
    } catch (const std::bad_alloc&) {
        ReportFailure(err, pq::OutOfMemory().what());
    } catch (const std::exception& failure) {
        ReportFailure(err, failure.what());
    }
    return 1;
}

}  // namespace pqcli
