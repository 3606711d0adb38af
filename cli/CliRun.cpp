#include "CliRun.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <pixelquarry/ClosingPeriod.h>
#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>
#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleriesPage.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/Jobs.h>
#include <pixelquarry/TextCodes.h>
#include <pixelquarry/Version.h>

#include "CliOptions.h"
#include "Messages.h"
#include "TerminalProgress.h"

namespace pqcli {

std::string FileAddress(const std::string& path) {
    std::string address = "file://";
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' || c == '_' ||
                           c == '~';
        if (plain) {
            address += static_cast<char>(c);
        } else {
            pq::AppendPercentEncoded(address, c);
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
    bool failed = false;
    Catching(
        [&] {
            const pq::FolderSet folders = RequestedFolders(options);
            for (const std::string& folder : folders.Paths()) {
                std::fputs(folder.c_str(), out);
                std::fputc(options.nulSeparated ? '\0' : '\n', out);
            }
        },
        [&](const pq::Failure& failure) {
            SayFailure(err, options.folder, failure);
            failed = true;
        });
    if (failed) return 1;
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

// The galleries of the folders the options select, and what the user is told on the way: the
// progress bar, photographs left out, folders passed over, the failure that ended the run and
// the addresses of the galleries written; all of it from what the run tells.
class CommandRequest {
  public:
    CommandRequest(const CliOptions& options, std::FILE* out, std::FILE* err)
        : options_(options),
          out_(out),
          err_(err),
          drawProgress_(!options.quiet && ::isatty(::fileno(err))),
          inSet_(options.recursive || options.tree),
          bar_(err),
          run_(MakeRunOptions()) {}

    // Runs every folder of the set; the exit status.
    int Run() {
        int status = 0;
        // A failure ends the folders, not what the user is told after them.
        Catching([this] { RunFolderSet(); },
                 [&](const pq::Failure& failure) {
                     ReportEndingFailure(failure);
                     status = 1;
                 });
        const pq::RequestAccount& account = run_.Account();
        if (inSet_) stop_ = pq::StopOf(account);
        ReportSummary(account);
        if (account.leftOut > 0) {
            Say(err_, std::to_string(account.leftOut) + " " +
                          (account.leftOut == 1 ? "photograph" : "photographs") + " left out");
            status = 1;
        }
        std::string pageAddress;
        if (!WriteGalleriesPage(account, pageAddress)) status = 1;
        ReportStop();
        // Where to look at what was made, also when a failure ended the run after some galleries.
        if (!options_.quiet) {
            if (!pageAddress.empty()) std::fprintf(out_, "Open %s\n", pageAddress.c_str());
            for (const pq::FolderOutcome& folder : account.folders) {
                if (folder.written) std::fprintf(out_, "%s\n", GalleryAddress(folder.path).c_str());
            }
        }
        return status;
    }

  private:
    pq::RunOptions MakeRunOptions() {
        pq::RunOptions runOptions;
        runOptions.jobs = options_.jobs > 0 ? options_.jobs : pq::DefaultJobCount();
        runOptions.update = options_.update;
        runOptions.album = options_.album;
        runOptions.albumSize = options_.albumSize;
        runOptions.albumGalleriesPage = inSet_ && options_.galleriesPage;
        runOptions.onPhotoFailure = [this](const std::string&, const pq::Failure& failure) {
            return OnPhotoFailure(failure);
        };
        runOptions.onPhotoDamage = [this](const std::string& photoPath, const std::string& damage) {
            OnPhotoDamage(photoPath, damage);
        };
        runOptions.onFolderStart = [this](const std::string& folder, std::size_t index) {
            OnFolderStart(folder, index);
        };
        runOptions.onFolderOutcome = [this](const std::string& folder,
                                            const pq::FolderOutcome& outcome) {
            OnFolderOutcome(folder, outcome);
        };
        runOptions.onFolderBusy = [this](const std::string& folder, bool waiting) {
            if (!waiting) return;
            // Said even with --quiet: a run that seems to hang must tell the user why.
            if (drawProgress_) bar_.Hide();
            SayWaiting(folder);
        };
        return runOptions;
    }

    // With --keep-going, the photograph's line, named by the run, and the run goes on.
    bool OnPhotoFailure(const pq::Failure& failure) {
        if (!options_.keepGoing) return false;
        if (drawProgress_) bar_.Hide();  // the line goes where the bar was; it is redrawn
        SayFailure(err_, failure.Place(), failure);
        return true;
    }

    // Said even with --quiet, as a failure is: a photograph cut short by a failed copy is a
    // loss the user can still mend from the card, and its thumbnail alone does not tell it.
    void OnPhotoDamage(const std::string& photoPath, const std::string& damage) {
        if (drawProgress_) bar_.Hide();  // the line goes where the bar was; it is redrawn
        Say(err_, photoPath, damage);
    }

    void RunFolderSet() {
        const pq::FolderSet folders = RequestedFolders(options_);
        // FOLDER alone shows no count.
        if (inSet_) foldersInSet_ = folders.Paths().size();
        run_.ProcessRequest(folders, options_.settings,
                            drawProgress_ ? static_cast<pq::ProgressDisplay&>(bar_) : silent_);
    }

    // A folder of the set, opened by the request, before its run.
    void OnFolderStart(const std::string& folder, std::size_t index) {
        if (foldersInSet_ > 0) {
            bar_.SetPrefix("folder " + std::to_string(index + 1) + " of " +
                           std::to_string(foldersInSet_) + ": ");
        }
    }

    // A folder of the set the run is done with. Otherwise a folder passed over looks like a
    // program that did nothing. In a set of folders, one without a single photograph (a
    // parent of the photo folders) is not worth a line.
    void OnFolderOutcome(const std::string& folder, const pq::FolderOutcome& outcome) {
        if (!outcome.written && !options_.quiet && (!outcome.photos.empty() || !inSet_)) {
            Say(err_, folder + " left without a gallery: fewer than two .jpg or .jpeg files");
        }
    }

    // What the run did that the galleries do not show: how many thumbnails an update made,
    // and the pictures of other kinds it left out, once for the whole run.
    void ReportSummary(const pq::RequestAccount& account) const {
        if (options_.quiet) return;
        if (account.otherPictures > 0) {
            std::string kinds;
            for (const std::string& kind : account.otherKinds)
                kinds += (kinds.empty() ? "" : ", ") + kind;
            const std::size_t folders = account.foldersWithOtherPictures;
            const std::string where = folders == 1 ? account.otherPicturesFolder + ": " : "";
            const std::string inFolders =
                folders == 1 ? "" : " in " + std::to_string(folders) + " folders";
            Say(err_, where + std::to_string(account.otherPictures) +
                          (account.otherPictures == 1 ? " picture" : " pictures") +
                          " of other kinds left out" + inFolders + " (" + kinds +
                          "): only .jpg and .jpeg files go into a gallery");
        }
        if (account.damaged > 0) {
            Say(err_, std::to_string(account.damaged) +
                          (account.damaged == 1 ? " photograph" : " photographs") +
                          " damaged or cut short: the thumbnails show what could be read");
        }
        if (options_.update) {
            Say(err_, std::to_string(account.made) +
                          (account.made == 1 ? " thumbnail" : " thumbnails") + " made, " +
                          std::to_string(account.upToDate) + " up to date");
        }
    }

    // The last line of a run over a set that a failure stopped: how much of the set it did
    // not reach (the galleries page lists those folders).
    void ReportStop() const {
        if (!stop_) return;
        const std::size_t count = stop_->notReached.size();
        Say(err_, "the run stopped at " + stop_->folder + ": " + std::to_string(count) +
                      (count == 1 ? " folder after it was" : " folders after it were") +
                      " not processed");
    }

    // With -r or --tree: galleries.html in FOLDER, its address in `address` when it is in
    // place. False after a failure, which is reported.
    bool WriteGalleriesPage(const pq::RequestAccount& account, std::string& address) {
        // A share's page would show its own folders alone; the recipes end with a run over the
        // whole tree that writes the one page of them all.
        if (!inSet_ || !options_.galleriesPage || options_.shardCount > 0 ||
            account.paths.empty()) {
            return true;
        }
        const std::string& top = account.paths.front();
        bool written = true;
        Catching(
            [&] {
                const pq::GalleriesPageWrite done = pq::WriteGalleriesPage(
                    top, pq::GalleriesPageFolders(account), options_.settings, options_.update,
                    [this, &top] { SayWaiting(top); }, stop_ ? &*stop_ : nullptr);
                if (done == pq::GalleriesPageWrite::NotOurs) {
                    Say(err_, pq::PathInFolder(top, pq::kGalleriesPageName) +
                                  " left as it is: not a page pixelquarry-cli wrote");
                    return;
                }
                address = FileAddress(pq::PathInFolder(top, pq::kGalleriesPageName));
            },
            [&](const pq::Failure& failure) {
                SayFailure(err_, top, failure);
                written = false;
            });
        return written;
    }

    // Once for a folder whose lock another run holds, before waiting for it.
    void SayWaiting(const std::string& folder) const {
        Say(err_, "waiting for another run writing in " + folder);
    }

    // Named as the run named it, FOLDER for a failure before the run; then the one obvious
    // next step, if there is one.
    void ReportEndingFailure(const pq::Failure& failure) {
        const bool photo = !run_.Account().failedPhoto.empty();
        if (drawProgress_) bar_.Hide();
        SayFailure(err_, failure.Place().empty() ? options_.folder : failure.Place(), failure);
        const std::string_view hint = HintFor(failure, photo);
        if (!hint.empty()) Say(err_, hint);
    }

    const CliOptions& options_;
    std::FILE* out_;
    std::FILE* err_;
    bool drawProgress_;
    bool inSet_;  // -r or --tree: a set of folders
    TerminalProgress bar_;
    pq::NoProgress silent_;
    pq::GalleryRun run_;
    std::size_t foldersInSet_ = 0;     // for the count before the bar; 0 for FOLDER alone
    std::optional<pq::RunStop> stop_;  // where a failure stopped a run over a set
};

}  // namespace

namespace {

// Everything but the galleries: a usage error, --help, --version, --print-folders. Otherwise
// leaves the exit status to the request and sets `request` to its options.
int AnswerWithoutRequest(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                         std::optional<CliOptions>& request) {
    std::vector<std::string> withProgramName{"pixelquarry-cli"};
    withProgramName.insert(withProgramName.end(), arguments.begin(), arguments.end());
    ParseResult parsed = ParseArguments(withProgramName);
    if (!parsed.options) {
        // The error alone, with where to read more: thirty lines of usage would bury it.
        Say(err, parsed.usageError);
        std::fputs("Try 'pixelquarry-cli --help' for more information.\n", err);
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
    request = std::move(parsed.options);
    return 1;
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    std::optional<CliOptions> request;
    int status = 1;
    Catching(
        [&] {
            status = AnswerWithoutRequest(arguments, out, err, request);
            if (request) status = CommandRequest(*request, out, err).Run();
        },
        [&](const pq::Failure& failure) {
            status = 1;
            // What escaped the request's own reports (they name the folder they are in): memory
            // that ran out in the request is told as FOLDER's, before it without a name;
            // anything else gets a line without a name.
            if (&failure == &OutOfMemoryFailure()) {
                Say(err, request ? std::string_view(request->folder) : "", OutOfMemoryText());
            } else {
                Say(err, pq::WithClosingPeriod(failure.what()));
            }
        });
    return status;
}

}  // namespace pqcli
