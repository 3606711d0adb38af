#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <string_view>

#include <pixelquarry/Failure.h>

namespace pqcli {

// Writes one line on `err` in GNU's form: "pixelquarry-cli: ", then `where` and ": " when
// `where` is not empty, then `text`. Every such line of the command line goes through here.
// One write and nothing allocated, so it still works when memory ran out.
void Say(std::FILE* err, std::string_view where, std::string_view text);
inline void Say(std::FILE* err, std::string_view text) { Say(err, {}, text); }

// A failure's line: "pixelquarry-cli: WHERE: MESSAGE. REASON", the message with its closing
// period and the reason after it when there is one.
void SayFailure(std::FILE* err, std::string_view where, const pq::Failure& failure);

// The hint line after the failure that ended a run, when the next step is obvious; empty
// otherwise. `photo`: the failure is a photograph's, which --keep-going would leave out.
std::string_view HintFor(const pq::Failure& failure, bool photo);

// pq::OutOfMemory(), made once at start-up, and its text with the closing period: telling of
// memory that ran out needs no more of it.
const pq::Failure& OutOfMemoryFailure();
std::string_view OutOfMemoryText();

// The one place the command line catches exceptions. Runs `action`; when it throws, `report`
// is given the failure the user is told of: a pq::Failure as it is, memory that ran out as
// OutOfMemoryFailure() (the very object), any other exception as a failure with its text.
// What `report` throws goes to the caller's own Catching.
template <class Action, class Report>
void Catching(Action&& action, Report&& report) {
    try {
        action();
    } catch (const pq::Failure& failure) {
        report(failure);
    } catch (const std::bad_alloc&) {
        report(OutOfMemoryFailure());
    } catch (const std::exception& failure) {
        // An internal check that failed (a std::logic_error, say) is told like any failure
        // instead of ending the program without a word.
        report(pq::Failure(failure.what()));
    }
}

}  // namespace pqcli
