#include "pixelquarry/SignalCleanup.h"

#include <signal.h>

#include "files/PendingFiles.h"

namespace pq {
namespace {

extern "C" void OnEndingSignal(int signalNumber) {
    RemovePendingOutputs();
    // SA_RESETHAND has restored the default action, and the signal is blocked while this
    // handler runs: it is delivered again, and ends the process, as soon as the handler returns.
    ::raise(signalNumber);
}

}  // namespace

void InstallSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // One ending signal at a time: a second one waits until the first has cleaned up.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signalNumber);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal the caller chose to ignore (nohup, a background job's SIGINT) stays ignored.
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace pq
