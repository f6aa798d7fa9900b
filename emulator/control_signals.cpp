#include "control_signals.h"

#include <csignal>

namespace {

constexpr int kRequestSignals[] = {SIGINT, SIGTERM, SIGUSR1};

volatile std::sig_atomic_t stopPending = 0;
volatile std::sig_atomic_t dropPending = 0;

void requestStop(int) {
    stopPending = 1;
}

void requestDrop(int) {
    dropPending = 1;
}

void handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

} // namespace

ControlSignals::ControlSignals() {
    handle(SIGINT, requestStop);
    handle(SIGTERM, requestStop);
    handle(SIGUSR1, requestDrop);
    // A program that goes away mid-send must not kill the emulator; send() reports it instead.
    std::signal(SIGPIPE, SIG_IGN);

    sigset_t requests;
    sigemptyset(&requests);
    for (const int signal : kRequestSignals)
        sigaddset(&requests, signal);
    sigprocmask(SIG_BLOCK, &requests, &waitMask_);
    for (const int signal : kRequestSignals)
        sigdelset(&waitMask_, signal);
}

bool ControlSignals::stopRequested() const {
    return stopPending != 0;
}

bool ControlSignals::takeDropRequest() {
    // SIGUSR1 is blocked outside ppoll(), so nothing can set the flag between reading and clearing.
    if (dropPending == 0)
        return false;
    dropPending = 0;
    return true;
}
