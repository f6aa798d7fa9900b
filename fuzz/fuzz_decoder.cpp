// Random pieces from the controller through the receive decoder and the
// reply dispatcher: whatever the bytes, the record stays sound, and the
// stream decodes the same however it is cut, also when a listing is asked
// for while an acknowledgement's line end is still on its way. Input: a
// firmware byte, a control byte (number of cuts, start state, whether the
// card list is nearly full), the cut positions, then the byte stream itself.
#include "common/errors.h"
#include "link/firmware.h"
#include "link/protocol.h"
#include "link/receive_decoder.h"
#include "support/recording_link_events.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

struct Setup {
    int32_t firmware;
    TProtoState start;
    int firstLine; // lines already in the card list
};

std::unique_ptr<StateRecord> MakeState(const Setup& setup) {
    auto state = std::make_unique<StateRecord>();
    state->FirmwareNo = setup.firmware;
    state->ProtoState = setup.start;
    state->CardLineCount = setup.firstLine;
    return state;
}

// The stream cut at the given positions (sorted, within the stream).
std::vector<Bytes> Cut(const Bytes& stream, const std::vector<qsizetype>& cuts) {
    std::vector<Bytes> pieces;
    qsizetype from = 0;
    for (qsizetype at : cuts) {
        pieces.push_back(stream.mid(from, at - from));
        from = at;
    }
    pieces.push_back(stream.mid(from));
    return pieces;
}

// Feeds the pieces as the reader does; a reply that does not convert ends
// the reader, and with it the run.
void Feed(StateRecord& state, RecordingEvents& events, const std::vector<Bytes>& pieces) {
    try {
        for (const Bytes& piece : pieces)
            ReceivePiece(state, events, piece.constData(), int(piece.size()));
    } catch (const ConversionError&) {
    }
}

void CheckInvariants(StateRecord& state, const RecordingEvents& events, const Setup& setup) {
    Check(state.StateLock.try_lock());
    state.StateLock.unlock();
    Check(state.CardLineCount >= setup.firstLine && state.CardLineCount <= CardEntryCapacity);
    Check(int(events.lineIndices.size()) == state.CardLineCount - setup.firstLine);
    for (size_t i = 0; i < events.lineIndices.size(); ++i)
        Check(events.lineIndices[i] == setup.firstLine + int(i));
    for (int i = setup.firstLine; i < state.CardLineCount; ++i) {
        const CardEntry& entry = state.CardEntries[size_t(i)];
        Check(entry.name.size() == Protocol::ListingEntrySize - 1);
        Check(entry.status >= -1 && entry.status <= 254);
    }
    Check(state.ProtoState <= psReady);
    Check(state.ProtoState == psListing || state.ListLeft == 0);
    // Inside a listing an entry is taken as soon as its 9th byte arrives.
    Check(state.ProtoState != psListing || state.ListLeft == 0 ||
          state.RxLine.size() < Protocol::ListingEntrySize);
}

// What a decoding came to: every event in order and the whole record.
struct Outcome {
    QList<Bytes> log;
    std::vector<CardEntry> entries;
    TProtoState protoState;
    uint8_t listLeft;
    Bytes rxLine;
    bool replyOpen;
    uint8_t lineEndLeft;
    int64_t freeBytes;
    uint8_t ackFlag;
    uint32_t generation;

    bool operator==(const Outcome& other) const {
        if (entries.size() != other.entries.size())
            return false;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name != other.entries[i].name ||
                entries[i].status != other.entries[i].status)
                return false;
        return log == other.log && protoState == other.protoState && listLeft == other.listLeft &&
               rxLine == other.rxLine && replyOpen == other.replyOpen &&
               lineEndLeft == other.lineEndLeft && freeBytes == other.freeBytes &&
               ackFlag == other.ackFlag && generation == other.generation;
    }
};

Outcome Record(const StateRecord& state, const RecordingEvents& events) {
    return {events.log,
            std::vector<CardEntry>(state.CardEntries.begin(),
                                   state.CardEntries.begin() + state.CardLineCount),
            state.ProtoState,
            state.ListLeft,
            state.RxLine,
            state.ReplyOpen,
            state.LineEndLeft,
            state.Report.freeBytes.value_or(-1),
            state.AckFlag,
            state.CardListGeneration};
}

Outcome Decode(const Setup& setup, const std::vector<Bytes>& pieces) {
    auto state = MakeState(setup);
    RecordingEvents events(state.get());
    Feed(*state, events, pieces);
    CheckInvariants(*state, events, setup);
    return Record(*state, events);
}

// The stream gives the same events and the same record fed whole and cut.
void CheckCutting(const Bytes& stream, const std::vector<qsizetype>& cuts, const Setup& setup) {
    Check(Decode(setup, {stream}) == Decode(setup, Cut(stream, cuts)));
}

// The window asks for the card list as soon as the last acknowledgement of a
// transfer is in, which may be before that reply's CR LF: the listing that
// follows decodes the same wherever the line end was cut off.
void CheckListingAskedOnAck(const Bytes& stream, const Setup& setup) {
    const auto decode = [&](qsizetype lineEndBefore) {
        auto state = MakeState(setup);
        state->ProtoState = psReady;
        RecordingEvents events(state.get());
        const Bytes ack = "E_" + Protocol::LineEnd;
        Feed(*state, events, {ack.left(2 + lineEndBefore)});
        Check(state->AckFlag == 1);
        {
            std::lock_guard lock(state->StateLock);
            ResetListing(*state, psListing);
        }
        Feed(*state, events, {ack.mid(2 + lineEndBefore) + stream});
        return Record(*state, events);
    };
    const Outcome whole = decode(Protocol::LineEnd.size());
    for (qsizetype before = 0; before < Protocol::LineEnd.size(); ++before)
        Check(decode(before) == whole);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int cutCount = data[1] & 7;
    const size_t header = 2 + size_t(cutCount);
    if (size < header)
        return 0;
    const Setup setup{data[0], TProtoState(((data[1] >> 3) & 15) % 9),
                      (data[1] & 0x80) ? CardEntryCapacity - 3 : 0};
    const Bytes stream(reinterpret_cast<const char*>(data + header), qsizetype(size - header));

    std::vector<qsizetype> cuts;
    for (int i = 0; i < cutCount; ++i)
        cuts.push_back(qsizetype(data[2 + i]) * stream.size() / 255);
    std::sort(cuts.begin(), cuts.end());

    CheckCutting(stream, cuts, setup);
    CheckListingAskedOnAck(stream, setup);
    return 0;
}
