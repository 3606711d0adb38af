#include "Messages.h"

#include <string>

#include <pixelquarry/ClosingPeriod.h>

namespace pqcli {

namespace {

const char kProgramName[] = "pixelquarry-cli";

// Made before main, while memory is plenty.
const std::string kOutOfMemoryText = pq::WithClosingPeriod(pq::OutOfMemoryFailure().what());

int Length(std::string_view text) { return static_cast<int>(text.size()); }

// fprintf takes no null pointer, even for no bytes.
const char* Bytes(std::string_view text) { return text.empty() ? "" : text.data(); }

}  // namespace

void Say(std::FILE* err, std::string_view where, std::string_view text) {
    // One fprintf is one write on the unbuffered stderr, so lines of runs that share a log
    // do not mix.
    std::fprintf(err, "%s: %.*s%s%.*s\n", kProgramName, Length(where), Bytes(where),
                 where.empty() ? "" : ": ", Length(text), Bytes(text));
}

void SayFailure(std::FILE* err, std::string_view where, const pq::Failure& failure) {
    std::string text = pq::WithClosingPeriod(failure.what());
    if (!failure.Reason().empty()) text += " " + failure.Reason();
    Say(err, where, text);
}

std::string_view HintFor(const pq::Failure& failure, bool photo) {
    if (photo && failure.Remedy() == pq::Remedy::LeaveThePhotoOut) {
        return "--keep-going leaves it out and goes on";
    }
    if (failure.Remedy() == pq::Remedy::ChooseAWritableFolder) {
        return "choose a folder you may write to";
    }
    return {};
}

std::string_view OutOfMemoryText() { return kOutOfMemoryText; }

}  // namespace pqcli
