#include "cli/stop_request.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
    stopRequested = true;
    // A handshake or a lock wait before the transfer is bounded but may be
    // long: an operator who asks again is not kept waiting.
    std::signal(signal, SIG_DFL);
}

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD event) {
    stopRequested = true;
    // Closing the console, logging off or shutting down ends the program as
    // soon as this returns: the main thread gets the time to close the link
    // and say "stopped", and ends the program itself meanwhile.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(5000);
    return TRUE;
}
#endif

} // namespace

void CatchStopSignals() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#endif
}

bool StopRequested() {
    return stopRequested;
}
