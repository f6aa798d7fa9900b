#pragma once
// The link's record of the controller: protocol state, the reply being
// framed, what the controller reported and the card listing. Private to
// link/: the reader thread writes it through the decoder, the link reads it
// for its copies and its waits. Fields marked "StateLock" only under that
// lock, the atomics anywhere.
#include "common/text.h"
#include "link/controller_report.h"
#include "link/paced_body.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct StateRecord {
    // StateLock
    std::array<CardEntry, CardEntryCapacity> CardEntries;
    int CardLineCount = 0; // lines added since the list was last cleared
    // Counts the clearings of the card list, so that a line still on its way
    // to the window from before a clearing is not shown after it.
    uint32_t CardListGeneration = 0;
    // The last listing to arrive, among the lines: the card as it is now,
    // also when the controller pushed it below an earlier one; and how many
    // of its entries found no room within the capacity.
    int LastListingStart = 0;
    int LastListingDropped = 0;
    Bytes RxLine;
    Bytes Reply;
    // A start byte came and its "_" has not: a listing asked for meanwhile
    // begins after this reply, which is still on its way.
    bool ReplyOpen = false;
    // The free-space query went out after a listing and its reply has not
    // come: the controller answers in order, so a listing asked for
    // meanwhile begins after that reply.
    bool FreeSpaceDue = false;
    // Bytes of the CR LF after the last "_" still to come; they belong to
    // that reply whatever the state is when they arrive.
    uint8_t LineEndLeft = 0;
    TProtoState ProtoState = psStart;
    uint8_t ListLeft = 0;
    // What the controller reported: the handshake's values (complete once
    // the handshake of this connection reached its last reply) and the
    // free-space figure, kept as the link hands them out.
    ControllerReport Report;
    // The handshake's next query, the free-space query, or the next line of
    // the body being paced, decided by the dispatcher and sent by the decoder
    // once it has let go of StateLock.
    Bytes QueryToSend;
    // The upload body whose lines the reader sends as they are acknowledged;
    // none while no paced upload runs. Owned by the operator's thread.
    PacedBody* Pacing = nullptr;
    // The decoder is sending QueryToSend with StateLock released: until it is
    // out the link is not ready, or a command sent meanwhile (an upload's
    // header and body) could meet the query on the wire, inside the file.
    bool QuerySending = false;

    // Atomics: read afresh on every check by the acknowledgement wait.
    std::atomic<uint8_t> AckFlag{0};
    std::atomic<int32_t> FirmwareNo{0}; // Report.firmware's number, for the wait

    // The number of the connection that is up, 0 while none is; changed
    // through MarkConnection, so that a change wakes the acknowledgement wait.
    std::atomic<uint64_t> UpConnection{0};
    // Counts what the waits for a ready link look for: the link became ready
    // or got its first free-space figure (MarkReady), or its connection came
    // or went (MarkConnection).
    std::atomic<uint64_t> Changes{0};

    std::mutex StateLock;

    // Wakes the acknowledgement wait; AckFlag stays the truth.
    std::mutex AckMutex;
    std::condition_variable AckChanged;
};

// The handshake and the last listing are complete, and no query is on its
// way. StateLock.
inline bool LinkReady(const StateRecord& state) {
    return state.ProtoState == psReady && state.QueryToSend.isEmpty() && !state.QuerySending;
}
