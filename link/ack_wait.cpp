#include "link/ack_wait.h"

#include "common/errors.h"
#include "link/firmware.h"

void RaiseAck(StateRecord& state) {
    {
        // Taking the mutex orders the store before a waiter's predicate check,
        // so the wake-up cannot be missed.
        std::lock_guard lock(state.AckMutex);
        state.AckFlag = 1;
    }
    state.AckChanged.notify_all();
}

QString NoAckText() {
    return QStringLiteral("Нет подтверждения от рольганга");
}

void WaitForAck(StateRecord& state, std::chrono::milliseconds bound) {
    std::unique_lock lock(state.AckMutex);
    const bool acknowledged = state.AckChanged.wait_for(lock, bound, [&state] {
        return state.AckFlag != 0 || !Firmware(state.FirmwareNo).Acknowledges();
    });
    if (!acknowledged)
        throw CommandError(NoAckText());
}
