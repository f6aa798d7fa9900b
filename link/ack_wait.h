#pragma once
// Acknowledgement pacing: the dispatcher raises AckFlag on the reader
// thread; the operator's command waits for it on the user-interface thread.
// Private to link/.
#include "link/link_port.h"
#include "link/state_record.h"

#include <chrono>

// Sets AckFlag and wakes a waiting WaitForAck.
void RaiseAck(StateRecord& state);

// Records the connection that is up (0: none) and wakes a waiting WaitForAck.
void MarkConnection(StateRecord& state, uint64_t connection);

// Returns once AckFlag is set, or at once when the firmware does not
// acknowledge. Throws LinkDownError as soon as no connection is up or another
// one is, CommandError NoAckText() when the bound passes first.
void WaitForAck(StateRecord& state, std::chrono::milliseconds bound);
