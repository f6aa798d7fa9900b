#include "link/ack_wait.h"

#include "link/firmware.h"
#include "link/link_fault.h"

void RaiseAck(StateRecord& state) {
    {
        // Taking the mutex orders the store before a waiter's predicate check,
        // so the wake-up cannot be missed.
        std::lock_guard lock(state.AckMutex);
        state.AckFlag = 1;
    }
    state.AckChanged.notify_all();
}

void WakeAckWaiters(StateRecord& state) {
    {
        // As RaiseAck: what the waiter looks at was set before, so the
        // wake-up cannot fall between its look and its sleep.
        std::lock_guard lock(state.AckMutex);
    }
    state.AckChanged.notify_all();
}

void ClearAck(StateRecord& state) {
    state.AckFlag = 0;
}

void MarkConnection(StateRecord& state, uint64_t connection) {
    {
        std::lock_guard lock(state.AckMutex);
        state.UpConnection = connection;
    }
    state.AckChanged.notify_all();
}

void WaitForAck(StateRecord& state, std::chrono::milliseconds bound) {
    std::unique_lock lock(state.AckMutex);
    // An acknowledgement can only come on the connection the command went out on.
    const uint64_t connection = state.UpConnection;
    bool down = false;
    const bool ended = state.AckChanged.wait_for(lock, bound, [&] {
        if (state.AckFlag != 0 || !Firmware(state.FirmwareNo).Acknowledges())
            return true;
        down = connection == 0 || state.UpConnection != connection;
        return down;
    });
    if (down)
        throw LinkFailure({.kind = LinkFaultKind::LinkLost});
    if (!ended)
        throw LinkFailure({.kind = LinkFaultKind::NoAcknowledgement, .bound = bound});
}
