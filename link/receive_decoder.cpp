#include "link/receive_decoder.h"

#include "common/errors.h"
#include "common/int_convert.h"
#include "link/ack_wait.h"
#include "link/firmware.h"
#include "link/protocol.h"
#include "link/reply_number.h"

#include <array>
#include <optional>
#include <utility>

namespace {

void EndListing(StateRecord& state) {
    if (Firmware(state.FirmwareNo).Acknowledges()) {
        state.QueryToSend = Protocol::CmdFreeSpace;
        state.FreeSpaceDue = true;
    }
    state.ProtoState = psReady;
}

void TakeCountByte(StateRecord& state, unsigned char b) {
    state.ListLeft = static_cast<uint8_t>(b - 1);
    state.RxLine.clear();
    state.LastListingStart = state.CardLineCount;
    state.LastListingDropped = 0;
    if (state.ListLeft == 0)
        EndListing(state);
}

void TakeEntryByte(StateRecord& state, DecoderEvents& events, char b) {
    state.RxLine.append(b);
    if (state.RxLine.size() < Protocol::ListingEntrySize)
        return;
    const int32_t status = static_cast<unsigned char>(state.RxLine[0]) - 1;
    const Bytes name = state.RxLine.mid(1);
    // Listings pushed in psReady append without a clearing; entries past the
    // capacity are read off the stream (to stay in step) but not kept.
    if (state.CardLineCount < CardEntryCapacity) {
        const int index = state.CardLineCount;
        state.CardEntries[index] = CardEntry{name, status};
        state.CardLineCount = index + 1;
        events.EntryAdded(index);
    } else {
        ++state.LastListingDropped;
    }
    state.RxLine.clear();
    state.ListLeft = static_cast<uint8_t>(state.ListLeft - 1);
    if (state.ListLeft == 0)
        EndListing(state);
}

// One reply of the handshake: the state that expects it, the letter it starts
// with, where its value goes, whether the front ends hear of it, and the
// query and state that follow.
struct HandshakeStep {
    TProtoState state;
    char reply;
    void (*store)(StateRecord& state, const Bytes& value);
    bool tells;
    Bytes query;
    TProtoState next;
};

const HandshakeStep* StepExpectedIn(TProtoState protoState) {
    static const std::array<HandshakeStep, 6> Steps{{
        {psSerial, 'N', [](StateRecord& s, const Bytes& v) { s.Report.serial = v; }, true,
         Protocol::CmdMin, psMin},
        {psMin, 'M', [](StateRecord& s, const Bytes& v) { s.Report.minimum = ParseReplyNumber(v); },
         true, Protocol::CmdMax, psMax},
        {psMax, 'B', [](StateRecord& s, const Bytes& v) { s.Report.maximum = ParseReplyNumber(v); },
         false, Protocol::CmdAccuracy, psAccuracy},
        {psAccuracy, 'D', [](StateRecord& s, const Bytes& v) { s.Report.accuracy = StrToInt(v); },
         true, Protocol::CmdVersion, psVersion},
        {psVersion, 'V',
         [](StateRecord& s, const Bytes& v) {
             s.Report.firmwareText = v;
             s.Report.firmware = Firmware(StrToInt(v));
             s.FirmwareNo = s.Report.firmware.Number();
         },
         true, Protocol::CmdMode, psMode},
        // The handshake's values are all in: the listing follows.
        {psMode, 'R',
         [](StateRecord& s, const Bytes& v) {
             s.Report.mode = ParseReplyNumber(v);
             s.Report.complete = true;
         },
         true, Protocol::CmdListing, psListing},
    }};
    for (const HandshakeStep& step : Steps)
        if (step.state == protoState)
            return &step;
    return nullptr;
}

// A reply other than the one the step expects leaves the handshake where it is.
void TakeHandshakeReply(StateRecord& state, DecoderEvents& events, const HandshakeStep& step) {
    if (state.Reply[0] != step.reply)
        return;
    step.store(state, state.Reply.mid(1));
    if (step.tells)
        events.ReportChanged();
    state.Reply.clear();
    state.QueryToSend = step.query;
    state.ProtoState = step.next;
}

void AdvanceHandshake(StateRecord& state, DecoderEvents& events) {
    if (state.ProtoState == psReady) {
        // Any other reply announces a listing pushed by the controller.
        state.Reply.clear();
        state.ProtoState = psListing;
        return;
    }
    if (const HandshakeStep* step = StepExpectedIn(state.ProtoState))
        TakeHandshakeReply(state, events, *step);
}

} // namespace

void ResetListing(StateRecord& state, TProtoState next) {
    state.CardLineCount = 0;
    ++state.CardListGeneration;
    state.ListLeft = 0;
    state.Reply.clear();
    state.ProtoState = next;
    if (next == psListing) {
        // On the same connection the controller finishes the reply it is
        // sending, line end included, before it answers the listing command.
        if (!state.ReplyOpen)
            state.RxLine.clear();
        return;
    }
    state.RxLine.clear();
    state.ReplyOpen = false;
    state.FreeSpaceDue = false;
    state.LineEndLeft = 0;
}

void DispatchReply(StateRecord& state, DecoderEvents& events) {
    if (state.Reply == "#") {
        state.Reply.clear();
        return;
    }
    if (state.Reply.isEmpty())
        return;
    if (state.Reply == "E") {
        // The next line of a paced body goes out from here, at once.
        const PacedBody::Ack ack =
            state.Pacing ? state.Pacing->Acknowledge(state.QueryToSend, PacedBody::Clock::now())
                         : PacedBody::Ack::NotOurs;
        if (ack == PacedBody::Ack::NotOurs)
            RaiseAck(state);
        else if (ack == PacedBody::Ack::OperatorNeeded)
            WakeAckWaiters(state);
        return;
    }
    if (state.Reply[0] == 'Q') {
        // -1 is how the controller says it has no figure; below it is no
        // figure it can mean, and no more of one.
        const int64_t figure = StrToInt64(state.Reply.mid(1));
        state.Report.freeBytes =
            figure >= 0 ? std::optional<int64_t>(figure) : std::optional<int64_t>();
        state.Report.freeSpaceAnswered = true;
        state.FreeSpaceDue = false;
        events.FreeSpaceChanged();
        return;
    }
    AdvanceHandshake(state, events);
}

namespace {

// Each reply is acted on as soon as its "_" arrives, so that replies packed
// into one piece all count and a listing announced by one is read from the
// very next byte, however the connection cut the stream.
void FrameByte(StateRecord& state, DecoderEvents& events, char b) {
    if (Protocol::IsReplyStart(b)) {
        state.RxLine = Bytes(1, b);
        state.ReplyOpen = true;
    } else if (b == Protocol::ReplyEnd) {
        state.Reply = state.RxLine;
        state.RxLine.clear();
        state.ReplyOpen = false;
        state.LineEndLeft = uint8_t(Protocol::LineEnd.size());
        DispatchReply(state, events);
    } else {
        // A controller that keeps sending without ending its reply is cut
        // off at the bound, with the bytes seen up to it.
        if (state.RxLine.size() >= Protocol::MaxReplySize) {
            state.Reply = std::exchange(state.RxLine, Bytes());
            throw ConversionError(
                QStringLiteral("longer than %1 bytes").arg(Protocol::MaxReplySize));
        }
        state.RxLine.append(b);
    }
}

// A listing asked for while the free-space reply was due starts after that
// reply. A controller that never sent it lists at once: its count byte is
// then taken as the count, unless it is the reply's letter (a card of
// exactly 80 files at that moment).
bool FreeSpaceReplyStarts(StateRecord& state, char b) {
    if (!state.FreeSpaceDue || state.ListLeft != 0)
        return false;
    if (b == 'Q')
        return true;
    state.FreeSpaceDue = false;
    return false;
}

// The CR LF of the last reply, also when it arrives after that reply made
// way for a listing (its acknowledgement or the handshake's last reply).
bool TakeLineEnd(StateRecord& state, char b) {
    if (state.LineEndLeft == 0)
        return false;
    if (b != Protocol::LineEnd[Protocol::LineEnd.size() - state.LineEndLeft]) {
        state.LineEndLeft = 0;
        return false;
    }
    --state.LineEndLeft;
    return true;
}

} // namespace

void ReceivePiece(StateRecord& state, DecoderEvents& events, const char* bytes, int count) {
    std::unique_lock lock(state.StateLock);
    const bool wasReady = LinkReady(state);
    const bool hadFreeSpace = state.Report.freeSpaceAnswered;
    const bool freeSpaceWasDue = state.FreeSpaceDue;
    for (int i = 0; i < count; ++i) {
        const char b = bytes[i];
        if (TakeLineEnd(state, b))
            continue;
        if (state.ProtoState != psListing || state.ReplyOpen || FreeSpaceReplyStarts(state, b))
            FrameByte(state, events, b);
        else if (state.ListLeft == 0)
            TakeCountByte(state, static_cast<unsigned char>(b));
        else
            TakeEntryByte(state, events, b);
        if (state.QueryToSend.isEmpty())
            continue;
        // A send may take its whole bound when the controller stops reading:
        // the copies stay free meanwhile. The state is complete up to this
        // byte, so the rest of the piece reads as if the stream were cut here.
        const Bytes query = std::exchange(state.QueryToSend, Bytes());
        state.QuerySending = true;
        lock.unlock();
        try {
            events.Send(query);
        } catch (...) {
            lock.lock();
            state.QuerySending = false;
            throw;
        }
        lock.lock();
        state.QuerySending = false;
    }
    // The handshake or a listing has ended, or a free-space figure has come
    // (or is no longer awaited): a command waiting for it goes on at once.
    const bool readied = (!wasReady && LinkReady(state)) ||
                         (!hadFreeSpace && state.Report.freeSpaceAnswered) ||
                         (freeSpaceWasDue && !state.FreeSpaceDue);
    lock.unlock();
    if (readied)
        MarkReady(state);
}
