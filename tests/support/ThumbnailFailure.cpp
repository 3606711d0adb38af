/*
 * Runs the thumbnail maker on the given bytes in a temporary folder and turns the failure it
 * throws into text, with the caller's formatter choosing the wording.
 */
#include "ThumbnailFailure.h"

#include <pixelquarry/ClosingPeriod.h>
#include <pixelquarry/Failure.h>

#include "TempFolder.h"
#include "ThumbnailMaker.h"
#include "files/FileIo.h"

namespace pqtest {

namespace {

template <typename Told>
std::string Tell(const std::string& photoBytes, Told told) {
    TempFolder folder;
    WriteFile(folder / "photo.jpg", photoBytes);
    pq::UniqueFd dir = pq::EnterFolder(folder.str());
    try {
        pqtest::ThumbnailMaker().MakeThumbnail(dir.get(), "photo.jpg", 90, 90);
    } catch (const pq::Failure& failure) {
        return told(failure);
    }
    return {};
}

}  // namespace

std::string ThumbnailFailureFor(const std::string& photoBytes) {
    return Tell(photoBytes, [](const pq::Failure& failure) { return std::string(failure.what()); });
}

std::string ThumbnailFailureLineFor(const std::string& photoBytes) {
    return Tell(photoBytes, [](const pq::Failure& failure) {
        std::string line = pq::WithClosingPeriod(failure.what());
        // Without a reason the line ends at the message, with no trailing space.
        if (!failure.Reason().empty()) line += " " + failure.Reason();
        return line;
    });
}

}  // namespace pqtest
