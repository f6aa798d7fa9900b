#include "link/receive_decoder.h"

#include "common/int_convert.h"
#include "link/ack_wait.h"
#include "link/firmware.h"
#include "link/protocol.h"
#include "link/reply_number.h"

namespace {

void EndListing(StateRecord& state, DecoderEvents& events) {
    if (Firmware(state.FirmwareNo).Acknowledges())
        events.Send(Protocol::CmdFreeSpace);
    state.ProtoState = psReady;
}

void FrameByte(StateRecord& state, char b) {
    if (Protocol::IsReplyStart(b)) {
        state.RxLine = Bytes(1, b);
    } else if (b == Protocol::ReplyEnd) {
        state.Reply = state.RxLine;
        state.RxLine.clear();
    } else {
        state.RxLine.append(b);
    }
}

void TakeCountByte(StateRecord& state, DecoderEvents& events, unsigned char b) {
    state.ListLeft = static_cast<uint8_t>(b - 1);
    state.RxLine.clear();
    state.LastListingStart = state.CardLineCount;
    state.LastListingDropped = 0;
    if (state.ListLeft == 0)
        EndListing(state, events);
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
        EndListing(state, events);
}

// Reply name, its state, what it stores and the query that follows.
void AdvanceHandshake(StateRecord& state, DecoderEvents& events) {
    const char first = state.Reply[0];
    const Bytes rest = state.Reply.mid(1);
    switch (state.ProtoState) {
    case psSerial:
        if (first != 'N')
            return;
        state.SerialNo = rest;
        events.ReportChanged();
        events.Send(Protocol::CmdMin);
        state.Reply.clear();
        state.ProtoState = psMin;
        return;
    case psMin:
        if (first != 'M')
            return;
        state.MinValue = ParseReplyNumber(rest);
        events.ReportChanged();
        state.Reply.clear();
        events.Send(Protocol::CmdMax);
        state.ProtoState = psMax;
        return;
    case psMax:
        if (first != 'B')
            return;
        state.MaxValue = ParseReplyNumber(rest);
        state.Reply.clear();
        events.Send(Protocol::CmdAccuracy);
        state.ProtoState = psAccuracy;
        return;
    case psAccuracy:
        if (first != 'D')
            return;
        state.Accuracy = StrToInt(rest);
        events.ReportChanged();
        state.Reply.clear();
        events.Send(Protocol::CmdVersion);
        state.ProtoState = psVersion;
        return;
    case psVersion:
        if (first != 'V')
            return;
        state.FirmwareText = rest;
        state.FirmwareNo = StrToInt(rest);
        events.ReportChanged();
        state.Reply.clear();
        events.Send(Protocol::CmdMode);
        state.ProtoState = psMode;
        return;
    case psMode:
        if (first != 'R')
            return;
        state.ModeValue = ParseReplyNumber(rest);
        state.ModeReported = true;
        state.Reply.clear();
        state.ProtoState = psListing; // the handshake's values are all in
        events.ReportChanged();
        events.Send(Protocol::CmdListing);
        return;
    case psReady:
        // Any other reply announces a listing pushed by the controller.
        state.Reply.clear();
        state.ProtoState = psListing;
        return;
    case psStart:
    case psListing:
        return;
    }
}

} // namespace

void ResetListing(StateRecord& state, TProtoState next) {
    state.CardLineCount = 0;
    ++state.CardListGeneration;
    state.RxLine.clear();
    state.ListLeft = 0;
    state.Reply.clear();
    state.ProtoState = next;
}

void DispatchReply(StateRecord& state, DecoderEvents& events) {
    if (state.Reply == "#") {
        state.Reply.clear();
        return;
    }
    if (state.Reply.isEmpty())
        return;
    if (state.Reply == "E") {
        RaiseAck(state);
        return;
    }
    if (state.Reply[0] == 'Q') {
        state.FreeBytes = StrToInt64(state.Reply.mid(1));
        state.FreeSpaceAnswered = true;
        events.FreeSpaceChanged();
        return;
    }
    AdvanceHandshake(state, events);
}

void ReceivePiece(StateRecord& state, DecoderEvents& events, const char* bytes, int count) {
    std::lock_guard lock(state.StateLock);
    state.Reply.clear();
    for (int i = 0; i < count; ++i) {
        const char b = bytes[i];
        if (state.ProtoState != psListing)
            FrameByte(state, b);
        else if (state.ListLeft == 0)
            TakeCountByte(state, events, static_cast<unsigned char>(b));
        else
            TakeEntryByte(state, events, b);
    }
    DispatchReply(state, events);
}
