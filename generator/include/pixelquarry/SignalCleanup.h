#pragma once

namespace pq {

// SIGINT, SIGTERM and SIGHUP remove the outputs' temporary files, then end the process by the
// signal as without a handler (a shell reports 128 + its number).
void InstallSignalCleanup();

}  // namespace pq
