#include "CliRun.h"

#include <unistd.h>

#include <exception>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <pixelquarry/ClosingPeriod.h>
#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>
#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleriesPage.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/Jobs.h>
#include <pixelquarry/Version.h>

#include "CliOptions.h"
#include "TerminalProgress.h"

namespace pqcli {

std::string FileAddress(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string address = "file://";
    for (const unsigned char c : path) {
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

std::string GalleryAddress(const std::string& folder) {
    return FileAddress(pq::PathInFolder(folder, "index.html"));
}

namespace {

// Prints the folders the options select, each ended by a newline or a NUL byte; the exit status.
int PrintFolders(const CliOptions& options, std::FILE* out, std::FILE* err) {
    try {
        const pq::FolderSet folders = RequestedFolders(options);
        for (const std::string& folder : folders.Paths()) {
            std::fputs(folder.c_str(), out);
            std::fputc(options.nulSeparated ? '\0' : '\n', out);
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "pixelquarry-cli: %s\n",
                     pq::WithClosingPeriod(pq::OutOfMemory().what()).c_str());
        return 1;
    } catch (const std::exception& failure) {
        std::fprintf(err, "pixelquarry-cli: %s\n", pq::WithClosingPeriod(failure.what()).c_str());
        return 1;
    }
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

// The galleries of the folders the options select, and what the user is told on the way: the
// progress bar, photographs left out, folders passed over, the failure that ended the run and
// the addresses of the galleries written.
class CommandRequest {
  public:
    CommandRequest(const CliOptions& options, std::FILE* out, std::FILE* err)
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
        std::string pageAddress;
        if (!WriteGalleriesPage(pageAddress)) status = 1;
        // Where to look at what was made, also when a failure ended the run after some galleries.
        if (!options_.quiet) {
            if (!pageAddress.empty()) std::fprintf(out_, "Open %s\n", pageAddress.c_str());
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
        runOptions.onFolderStart = [this](const std::string& folder, std::size_t index) {
            OnFolderStart(folder, index);
        };
        runOptions.onFolderDone = [this](const std::string& folder, bool written) {
            OnFolderDone(folder, written);
        };
        runOptions.onFolderPhotos = [this](const std::string&,
                                           const std::vector<std::string>& photos) {
            photosInRun_ = photos;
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
        leftOut_.insert(photoName);
        if (drawProgress_) bar_.Hide();  // the line goes where the bar was; it is redrawn
        std::fprintf(err_, "pixelquarry-cli: %s (%s)\n",
                     pq::WithClosingPeriod(failure.what()).c_str(),
                     pq::PathInFolder(folderInRun_, photoName).c_str());
        ++photoFailures_;
        return true;
    }

    void RunFolderSet() {
        const pq::FolderSet folders = RequestedFolders(options_);
        // FOLDER alone shows no count.
        if (options_.recursive || options_.tree) foldersInSet_ = folders.Paths().size();
        paths_ = folders.Paths();
        run_.ProcessRequest(folders, options_.settings,
                            drawProgress_ ? static_cast<pq::ProgressDisplay&>(bar_) : silent_);
    }

    // A folder of the set, opened by the request, before its run.
    void OnFolderStart(const std::string& folder, std::size_t index) {
        folderInRun_ = folder;
        indexInRun_ = index;
        inFolder_ = true;
        leftOut_.clear();
        photosInRun_.clear();
        if (foldersInSet_ > 0) {
            bar_.SetPrefix("folder " + std::to_string(index + 1) + " of " +
                           std::to_string(foldersInSet_) + ": ");
        }
    }

    void OnFolderDone(const std::string& folder, bool written) {
        RecordFolder(folder, written);
        if (written) {
            galleries_.push_back(folder);
        } else if (!options_.quiet) {
            // Otherwise a folder passed over looks like a program that did nothing.
            std::fprintf(err_,
                         "pixelquarry-cli: %s left without a gallery: fewer than two .jpg files\n",
                         folder.c_str());
        }
    }

    // What the galleries page shows of a folder the run is done with.
    void RecordFolder(const std::string& folder, bool written) {
        pq::ArchiveFolder shown;
        shown.path = folder;
        if (written) {
            shown.kind = pq::ArchiveFolder::Kind::Gallery;
            for (const std::string& photo : photosInRun_) {
                if (leftOut_.count(photo) == 0) {
                    shown.photos.push_back(photo);
                }
            }
        } else if (photosInRun_.size() == 1) {
            shown.kind = pq::ArchiveFolder::Kind::OnePhoto;
            shown.photos = photosInRun_;
        }
        archive_.push_back(std::move(shown));
        inFolder_ = false;
        nextIndex_ = indexInRun_ + 1;
    }

    // The place in the set of the folder the failure that ended the run happened in: the one
    // being run, else the next one, which could not be entered; past the end when there is
    // none (the set itself could not be made).
    std::size_t FailedFolderIndex() const {
        const std::size_t index = inFolder_ ? indexInRun_ : nextIndex_;
        return index < paths_.size() ? index : paths_.size();
    }

    void RecordFailedFolder(const std::string& message) {
        const std::size_t index = FailedFolderIndex();
        if (index >= paths_.size()) return;
        pq::ArchiveFolder shown;
        shown.path = paths_[index];
        shown.kind = pq::ArchiveFolder::Kind::Failed;
        shown.failure = pq::WithClosingPeriod(message);
        archive_.push_back(std::move(shown));
    }

    // With -r or --tree: galleries.html in FOLDER, its address in `address` when it is in
    // place. False after a failure, which is reported.
    bool WriteGalleriesPage(std::string& address) {
        if (!(options_.recursive || options_.tree) || !options_.galleriesPage || paths_.empty()) {
            return true;
        }
        const std::string& top = paths_.front();
        try {
            const std::string text = pq::GalleriesPageText(top, archive_, options_.settings);
            const pq::GalleriesPageWrite done =
                pq::WriteGalleriesPage(top, text, options_.update, [this, &top] {
                    std::fprintf(err_, "pixelquarry-cli: waiting for another run writing in %s\n",
                                 top.c_str());
                });
            if (done == pq::GalleriesPageWrite::NotOurs) {
                std::fprintf(
                    err_, "pixelquarry-cli: %s left as it is: not a page pixelquarry-cli wrote\n",
                    pq::PathInFolder(top, pq::kGalleriesPageName).c_str());
                return true;
            }
            address = FileAddress(pq::PathInFolder(top, pq::kGalleriesPageName));
            return true;
        } catch (const std::bad_alloc&) {
            ReportPageFailure(pq::OutOfMemory().what(), top);
        } catch (const std::exception& failure) {
            ReportPageFailure(failure.what(), top);
        }
        return false;
    }

    void ReportPageFailure(const std::string& message, const std::string& top) const {
        std::fprintf(err_, "pixelquarry-cli: %s (%s)\n", pq::WithClosingPeriod(message).c_str(),
                     top.c_str());
    }

    // Named like a photograph left out with --keep-going: the photograph, else the folder.
    void ReportEndingFailure(const std::string& message) {
        RecordFailedFolder(message);
        // A folder that could not be entered is named itself, not the folder run before it.
        const std::size_t failed = FailedFolderIndex();
        const std::string where = !photoInFailure_.empty()
                                      ? pq::PathInFolder(folderInRun_, photoInFailure_)
                                  : failed < paths_.size() ? paths_[failed]
                                                           : options_.folder;
        std::fprintf(err_, "pixelquarry-cli: %s (%s)\n", pq::WithClosingPeriod(message).c_str(),
                     where.c_str());
    }

    const CliOptions& options_;
    std::FILE* out_;
    std::FILE* err_;
    bool drawProgress_;
    TerminalProgress bar_;
    pq::NoProgress silent_;
    pq::GalleryRun run_;
    std::size_t foldersInSet_ = 0;  // for the count before the bar; 0 for FOLDER alone
    std::string folderInRun_;
    std::string photoInFailure_;  // the photograph whose failure ended the run, if one did
    std::vector<std::string> galleries_;
    // For the galleries page: the set's folders, what the run did in each, and the folder in
    // its run (its place, its photographs, those left out).
    std::vector<std::string> paths_;
    std::vector<pq::ArchiveFolder> archive_;
    std::size_t indexInRun_ = 0;
    std::size_t nextIndex_ = 0;
    bool inFolder_ = false;
    std::vector<std::string> photosInRun_;
    std::set<std::string> leftOut_;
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
        return CommandRequest(options, out, err).Run();
    } catch (const std::bad_alloc&) {
        // Before the run began (its own handler names the folder it is in).
        std::fprintf(err, "pixelquarry-cli: %s (%s)\n",
                     pq::WithClosingPeriod(pq::OutOfMemory().what()).c_str(),
                     options.folder.c_str());
        return 1;
    }
}

// One failure line for whatever escaped the parts that name the folder as well.
void ReportFailure(std::FILE* err, const char* message) {
    std::fprintf(err, "pixelquarry-cli: %s\n", pq::WithClosingPeriod(message).c_str());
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
