#include "link/ack_wait.h"

#include "link/firmware.h"
#include "link/link_fault.h"

void WakeAckWaiters(StateRecord& state) {
    {
        // Taking the mutex orders what was stored before it ahead of a
        // waiter's next look, so the wake-up cannot fall between its look and
        // its sleep.
        std::lock_guard lock(state.AckMutex);
    }
    state.AckChanged.notify_all();
}

void RaiseAck(StateRecord& state) {
    state.AckFlag = 1;
    WakeAckWaiters(state);
}

void ClearAck(StateRecord& state) {
    state.AckFlag = 0;
}

void MarkConnection(StateRecord& state, uint64_t connection) {
    state.UpConnection = connection;
    ++state.Changes;
    WakeAckWaiters(state);
}

void MarkReady(StateRecord& state) {
    ++state.Changes;
    WakeAckWaiters(state);
}

void WaitForChange(StateRecord& state, uint64_t seen,
                   std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(state.AckMutex);
    state.AckChanged.wait_until(lock, deadline, [&] { return state.Changes != seen; });
}

void WaitForAck(StateRecord& state, std::chrono::milliseconds bound, const WaitTurn& turn) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock lock(state.AckMutex);
    // An acknowledgement can only come on the connection the command went out on.
    const uint64_t connection = state.UpConnection;
    bool down = false;
    const auto over = [&] {
        if (state.AckFlag != 0 || !Firmware(state.FirmwareNo).Acknowledges())
            return true;
        down = connection == 0 || state.UpConnection != connection;
        return down;
    };
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const auto until = turn ? std::min(deadline, now + ProgressInterval) : deadline;
        if (state.AckChanged.wait_until(lock, until, over))
            break;
        if (until >= deadline)
            throw LinkFailure({.kind = LinkFaultKind::NoAcknowledgement, .bound = bound});
        // The operator's turn runs without the lock: the reader takes it to
        // raise the acknowledgement meanwhile.
        lock.unlock();
        turn();
        lock.lock();
    }
    if (down)
        throw LinkFailure({.kind = LinkFaultKind::LinkLost});
}
