// Random pieces from the controller through the receive decoder and the
// reply dispatcher. Input: a firmware byte, a control byte (number of cuts,
// start state, whether the card list is nearly full), the cut positions,
// then the byte stream itself.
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

// Length of the listing that starts the stream: the count byte (one more
// than the entries, modulo 256) and the entries it announces.
qsizetype AnnouncedListingLength(const Bytes& stream) {
    if (stream.isEmpty())
        return 1; // the count byte has not arrived
    const int entries = (static_cast<unsigned char>(stream[0]) + 255) % 256;
    return 1 + qsizetype(entries) * Protocol::ListingEntrySize;
}

// A listing decodes to the same entries, lines and requests however it is cut.
void CheckListingSplitting(const Bytes& stream, const std::vector<qsizetype>& cuts,
                           const Setup& setup) {
    const qsizetype announced = AnnouncedListingLength(stream);
    const Bytes listing = stream.left(announced);
    std::vector<qsizetype> listingCuts;
    for (qsizetype at : cuts)
        if (at <= listing.size())
            listingCuts.push_back(at);

    auto whole = MakeState(setup);
    auto split = MakeState(setup);
    RecordingEvents wholeEvents(whole.get()), splitEvents(split.get());
    Feed(*whole, wholeEvents, {listing});
    Feed(*split, splitEvents, Cut(listing, listingCuts));

    Check(wholeEvents.log == splitEvents.log);
    Check(whole->CardLineCount == split->CardLineCount);
    for (int i = 0; i < whole->CardLineCount; ++i) {
        Check(whole->CardEntries[size_t(i)].name == split->CardEntries[size_t(i)].name);
        Check(whole->CardEntries[size_t(i)].status == split->CardEntries[size_t(i)].status);
    }
    Check(whole->ProtoState == split->ProtoState);
    Check(whole->ListLeft == split->ListLeft);
    Check(whole->RxLine == split->RxLine);
    const bool ended = stream.size() >= announced;
    Check((whole->ProtoState == psReady) == ended);
    const qsizetype complete =
        listing.isEmpty() ? 0 : (listing.size() - 1) / Protocol::ListingEntrySize;
    Check(whole->CardLineCount ==
          setup.firstLine + std::min<qsizetype>(complete, CardEntryCapacity - setup.firstLine));
    const bool asked = wholeEvents.log.contains("send " + Protocol::CmdFreeSpace);
    Check(asked == (ended && Firmware(setup.firmware).Acknowledges()));
    CheckInvariants(*split, splitEvents, setup);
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

    auto state = MakeState(setup);
    RecordingEvents events(state.get());
    Feed(*state, events, Cut(stream, cuts));
    CheckInvariants(*state, events, setup);

    if (setup.start == psListing)
        CheckListingSplitting(stream, cuts, setup);
    return 0;
}
