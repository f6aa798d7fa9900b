#pragma once
// Acknowledgement pacing: the dispatcher raises AckFlag on the reader
// thread; the operator's command waits for it on the user-interface thread.
#include "link/state_record.h"

#include <chrono>

inline constexpr std::chrono::milliseconds DefaultAckBound{10000};

// Sets AckFlag and wakes a waiting WaitForAck.
void RaiseAck(StateRecord& state);

// Returns once AckFlag is set, or at once below firmware 80. Throws
// CommandError "Нет подтверждения от рольганга" when the bound passes first.
void WaitForAck(StateRecord& state, std::chrono::milliseconds bound);

QString NoAckText();
