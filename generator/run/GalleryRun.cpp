#include "pixelquarry/GalleryRun.h"

#include <algorithm>
#include <new>
#include <set>
#include <utility>

#include <pixelquarry/ClosingPeriod.h>
#include <pixelquarry/FolderList.h>

#include "run/FolderWriter.h"
#include "run/RunPlanner.h"

namespace pq {

namespace {

void AddOutcome(RequestAccount& account, FolderOutcome outcome) {
    if (outcome.written) ++account.galleries;
    account.made += outcome.made;
    account.upToDate += outcome.upToDate;
    if (outcome.otherPictures > 0) {
        account.otherPictures += outcome.otherPictures;
        ++account.foldersWithOtherPictures;
        account.otherPicturesFolder = outcome.path;
        std::vector<std::string>& kinds = account.otherKinds;
        for (const std::string& kind : outcome.otherKinds) {
            const auto at = std::lower_bound(kinds.begin(), kinds.end(), kind);
            if (at == kinds.end() || *at != kind) kinds.insert(at, kind);
        }
    }
    account.folders.push_back(std::move(outcome));
}

// The failure's message and reason as the galleries page shows them.
std::string FailureText(const Failure& failure) {
    std::string text = WithClosingPeriod(failure.what());
    if (!failure.Reason().empty()) text += " " + WithClosingPeriod(failure.Reason());
    return text;
}

ArchiveFolder Shown(const FolderOutcome& folder) {
    ArchiveFolder shown;
    shown.path = folder.path;
    if (folder.written) {
        shown.kind = ArchiveFolder::Kind::Gallery;
        std::set<std::string> leftOut;
        for (const LeftOutPhoto& photo : folder.leftOut) leftOut.insert(photo.name);
        for (const std::string& photo : folder.photos) {
            if (leftOut.count(photo) == 0) shown.photos.push_back(photo);
        }
    } else if (folder.photos.size() == 1) {
        shown.kind = ArchiveFolder::Kind::OnePhoto;
        shown.photos = folder.photos;
    }
    if (folder.album) {
        shown.album = true;
        shown.albumCover = folder.albumCover;
        shown.albumCoverWidth = folder.albumCoverWidth;
        shown.albumCoverHeight = folder.albumCoverHeight;
    }
    return shown;
}

}  // namespace

std::vector<ArchiveFolder> GalleriesPageFolders(const RequestAccount& account) {
    std::vector<ArchiveFolder> shown;
    for (const FolderOutcome& folder : account.folders) shown.push_back(Shown(folder));
    if (account.failed && account.failedFolder < account.paths.size()) {
        ArchiveFolder failed;
        failed.path = account.paths[account.failedFolder];
        failed.kind = ArchiveFolder::Kind::Failed;
        failed.failure = account.failure;
        shown.push_back(std::move(failed));
    }
    return shown;
}

std::optional<RunStop> StopOf(const RequestAccount& account) {
    if (!account.failed || account.failedFolder >= account.paths.size()) return std::nullopt;
    RunStop stop;
    stop.folder = account.paths[account.failedFolder];
    stop.reason = account.failure;
    for (std::size_t k = account.failedFolder + 1; k < account.paths.size(); ++k) {
        stop.notReached.push_back({account.paths[k], HoldsGallery(account.paths[k])});
    }
    return stop;
}

GalleryRun::GalleryRun(RunOptions options) : options_(std::move(options)) {}

const RequestAccount& GalleryRun::ProcessRequest(const FolderSet& folders,
                                                 const GallerySettings& settings,
                                                 ProgressDisplay& progress) {
    account_ = RequestAccount{};
    account_.paths = folders.Paths();
    turn_ = 0;
    const RunOptions options = CountingOptions();
    // Every failure leaves as a pq::Failure that names where it happened.
    try {
        RunFolders(options, folders, settings, progress);
    } catch (Failure& failure) {
        Stopped(failure);
        throw;
    } catch (const std::bad_alloc&) {
        Failure failure = OutOfMemory();
        Stopped(failure);
        throw failure;
    } catch (const std::exception& error) {
        Failure failure(error.what());
        Stopped(failure);
        throw failure;
    }
    return account_;
}

// The front end's options, with the photographs left out, failed and damaged counted first.
RunOptions GalleryRun::CountingOptions() {
    RunOptions options = options_;
    options.onPhotoFailure = [this](const std::string& name, const Failure& failure) {
        const PhotoFailureHandler& leaveOut = options_.onPhotoFailure;
        if (!leaveOut || !leaveOut(name, failure)) {
            account_.failedPhoto = name;
            return false;
        }
        ++account_.leftOut;
        leftOutHere_.push_back({name, failure});
        return true;
    };
    options.onPhotoDamage = [this](const std::string& path, const std::string& damage) {
        ++account_.damaged;
        if (options_.onPhotoDamage) options_.onPhotoDamage(path, damage);
    };
    return options;
}

void GalleryRun::RunFolders(const RunOptions& options, const FolderSet& folders,
                            const GallerySettings& settings, ProgressDisplay& progress) {
    // Whatever way the request ends, the planner's end drops what was started ahead: on a
    // failure, nothing started for later entries or folders may reach a folder any more.
    RunPlanner planner(options, folders, settings);
    for (std::size_t index = 0; index < planner.FolderCount(); ++index) {
        turn_ = index;
        if (!planner.Enter(index)) continue;  // swapped for a link: passed over
        const std::string& path = planner.FolderPath(index);
        leftOutHere_.clear();
        if (options_.onFolderStart) options_.onFolderStart(path, index);
        FolderOutcome outcome = ProcessFolder(planner, progress);
        outcome.path = path;
        outcome.index = index;
        outcome.leftOut = std::move(leftOutHere_);
        if (options_.onFolderOutcome) options_.onFolderOutcome(path, outcome);
        AddOutcome(account_, std::move(outcome));
    }
}

// Where a failure that ends the request happened: the photograph's path, which the folder's
// writer put on it (FolderWriter), else the folder the walk could not open (a way point above
// the folder at its turn, say), else the folder the run came to.
void GalleryRun::Stopped(Failure& failure) {
    account_.failed = true;
    account_.failedFolder = std::min(turn_, account_.paths.size());
    account_.failure = FailureText(failure);
    if (failure.Place().empty() && turn_ < account_.paths.size()) {
        failure.SetPlace(account_.paths[turn_]);
    }
}

}  // namespace pq
