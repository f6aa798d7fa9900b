#pragma once
// Turns received pieces into framed replies or card-list entries and runs
// the reply dispatcher once per piece. Runs on the reader thread.
#include "link/link_events.h"
#include "link/state_record.h"

// Decodes one piece under StateLock and then dispatches. A reply that does
// not convert throws ConversionError out of here (the reader then ends); the
// lock is released on the way out.
void ReceivePiece(StateRecord& state, LinkEvents& events, const char* bytes, int count);

// The reply dispatcher; StateLock must be held.
void DispatchReply(StateRecord& state, LinkEvents& events);

// The card-list line of an entry: the name, and for a status of 100 or less
// two spaces, the status and "%".
Bytes CardLineText(const Bytes& name, int32_t status);

// The free-space text under the card list (Windows-1251).
Bytes FreeSpaceText(int64_t freeBytes);
