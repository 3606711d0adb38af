#pragma once

#include <cstdio>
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

// The out-of-memory failure, made at start-up (its text's start-up making calls it), and its
// text with the closing period: telling of memory that ran out needs no more of it.
using pq::OutOfMemoryFailure;
std::string_view OutOfMemoryText();

// The one place the command line catches exceptions (shared with the window): memory that ran
// out reaches `report` as OutOfMemoryFailure(), the very object. What `report` throws goes to
// the caller's own Catching.
using pq::Catching;

}  // namespace pqcli
