#pragma once
// Turns received pieces into framed replies or card-listing entries and runs
// the reply dispatcher on each reply, which walks the controller through its
// handshake. The outcome does not depend on where the connection cut the
// stream. Runs on the reader thread; private to link/.
#include "link/state_record.h"

// What the decoder and the dispatcher do beyond the state record. Called
// with StateLock held, except Send.
class DecoderEvents {
  public:
    virtual ~DecoderEvents() = default;
    // The handshake's next query, or the free-space query after a listing:
    // sent with StateLock released, right after the byte that decided it.
    virtual void Send(const Bytes& query) = 0;
    virtual void EntryAdded(int index) = 0;
    virtual void ReportChanged() = 0;
    virtual void FreeSpaceChanged() = 0;
};

// Decodes one piece under StateLock, dispatching each reply as it ends, and
// lets go of the lock for each query the dispatcher decided on. A reply that
// does not convert throws ConversionError out of here (the reader then
// ends); the lock is released on the way out.
void ReceivePiece(StateRecord& state, DecoderEvents& events, const char* bytes, int count);

// The reply dispatcher: sets QueryToSend for the query that follows;
// StateLock must be held.
void DispatchReply(StateRecord& state, DecoderEvents& events);

// Empties the listing and sets the decoder to read a new one (`next`:
// psListing when the listing was asked for, read after the reply still on its
// way; psSerial for a new connection, whose handshake comes first); StateLock
// must be held.
void ResetListing(StateRecord& state, TProtoState next);
