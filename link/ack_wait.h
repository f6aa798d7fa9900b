#pragma once
// Acknowledgement pacing: the dispatcher raises AckFlag on the reader
// thread; the operator's command waits for it on the user-interface thread.
// Private to link/.
#include "link/link_port.h"
#include "link/state_record.h"

#include <chrono>

// Sets AckFlag and wakes a waiting WaitForAck.
void RaiseAck(StateRecord& state);

// Wakes a waiting WaitForAck, or the operator's wait on a paced body, to
// look again.
void WakeAckWaiters(StateRecord& state);

// The next acknowledgement is for what goes out next: cleared right before
// the send, so that one arriving at once is kept.
void ClearAck(StateRecord& state);

// Records the connection that is up (0: none) and wakes a waiting WaitForAck
// and the waits for a change.
void MarkConnection(StateRecord& state, uint64_t connection);

// The link has become ready, or the controller's first free-space figure
// has come: wakes the waits for a change.
void MarkReady(StateRecord& state);

// Returns once Changes differs from `seen` (read before the caller's look at
// the link), or at `deadline`.
void WaitForChange(StateRecord& state, uint64_t seen,
                   std::chrono::steady_clock::time_point deadline);

// Returns once AckFlag is set, or at once when the firmware does not
// acknowledge. Throws LinkFailure LinkLost as soon as no connection is up or
// another one is, NoAcknowledgement when the bound passes first. `turn`, if
// any, runs every ProgressInterval meanwhile; what it throws ends the wait.
void WaitForAck(StateRecord& state, std::chrono::milliseconds bound, const WaitTurn& turn = {});
