#include "link/receive_decoder.h"

#include "common/int_convert.h"
#include "link/ack_wait.h"
#include "link/protocol.h"
#include "link/reply_number.h"

namespace {

void EndListing(StateRecord& state, LinkEvents& events) {
    if (state.FirmwareNo >= Protocol::FirmwareAck)
        events.SendText(Protocol::CmdFreeSpace);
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

void TakeCountByte(StateRecord& state, LinkEvents& events, unsigned char b) {
    state.ListLeft = static_cast<uint8_t>(b - 1);
    state.RxLine.clear();
    state.LastListingStart = state.CardLineCount;
    state.LastListingDropped = 0;
    if (state.ListLeft == 0)
        EndListing(state, events);
}

void TakeEntryByte(StateRecord& state, LinkEvents& events, char b) {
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
        events.AddCardLine(index, CardLineText(name, status));
    } else {
        ++state.LastListingDropped;
    }
    state.RxLine.clear();
    state.ListLeft = static_cast<uint8_t>(state.ListLeft - 1);
    if (state.ListLeft == 0)
        EndListing(state, events);
}

// Reply name, its state, what it stores and the query that follows.
void AdvanceHandshake(StateRecord& state, LinkEvents& events) {
    const char first = state.Reply[0];
    const Bytes rest = state.Reply.mid(1);
    switch (state.ProtoState) {
    case psSerial:
        if (first != 'N')
            return;
        state.SerialNo = rest;
        events.DeviceInfoChanged();
        events.SendText(Protocol::CmdMin);
        state.Reply.clear();
        state.ProtoState = psMin;
        return;
    case psMin:
        if (first != 'M')
            return;
        state.MinValue = ParseReplyNumber(rest);
        events.DeviceInfoChanged();
        state.Reply.clear();
        events.SendText(Protocol::CmdMax);
        state.ProtoState = psMax;
        return;
    case psMax:
        if (first != 'B')
            return;
        state.MaxValue = ParseReplyNumber(rest);
        state.Reply.clear();
        events.SendText(Protocol::CmdAccuracy);
        state.ProtoState = psAccuracy;
        return;
    case psAccuracy:
        if (first != 'D')
            return;
        state.Accuracy = StrToInt(rest);
        events.DeviceInfoChanged();
        state.Reply.clear();
        events.SendText(Protocol::CmdVersion);
        state.ProtoState = psVersion;
        return;
    case psVersion:
        if (first != 'V')
            return;
        state.FirmwareText = rest;
        state.FirmwareNo = StrToInt(rest);
        if (state.FirmwareNo > Protocol::FirmwareLabelAbove)
            events.ShowLabelMenu();
        events.DeviceInfoChanged();
        state.Reply.clear();
        events.SendText(Protocol::CmdMode);
        state.ProtoState = psMode;
        return;
    case psMode:
        if (first != 'R')
            return;
        state.ModeValue = ParseReplyNumber(rest);
        events.DeviceInfoChanged();
        events.FirmwareGateDue();
        state.Reply.clear();
        state.ProtoState = psListing;
        events.SendText(Protocol::CmdListing);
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

Bytes CardLineText(const Bytes& name, int32_t status) {
    if (status > Protocol::PercentStatusMax)
        return name;
    return name + "  " + Bytes::number(status) + "%";
}

Bytes FreeSpaceText(int64_t freeBytes) {
    if (freeBytes == -1)
        return FromUnicode(QStringLiteral("SD карта"));
    return Bytes::number(qint64(freeBytes)) + FromUnicode(QStringLiteral(" байт свободно"));
}

void DispatchReply(StateRecord& state, LinkEvents& events) {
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
        events.ShowFreeSpace(FreeSpaceText(state.FreeBytes));
        return;
    }
    AdvanceHandshake(state, events);
}

void ReceivePiece(StateRecord& state, LinkEvents& events, const char* bytes, int count) {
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
