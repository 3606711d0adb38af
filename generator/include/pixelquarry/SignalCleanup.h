#pragma once

namespace pq {

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the outputs being written
// before the process ends on the signal, as it would have without a handler (a shell then
// reports 128 + the signal's number).
void InstallSignalCleanup();

}  // namespace pq
