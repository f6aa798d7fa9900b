#pragma once
// A scripted controller link for the card session: no socket and no timing.
// Every command sent is logged; when its acknowledgement arrives is decided
// per command by a rule, and a send awaiting it logs what it found.
#include "common/errors.h"
#include "link/firmware.h"
#include "link/link_port.h"
#include "link/protocol.h"

#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// When the controller acknowledges a command.
enum class AckTiming {
    AtOnce,        // before the send returns
    WhileWaiting,  // only once the program waits for it
    AfterNextSend, // late: only after the program's next command went out
    Never,
};

class FakeLink : public LinkPort {
  public:
    explicit FakeLink(int firmwareNumber = 80) : firmware(firmwareNumber) {}

    void Send(const Bytes& bytes) override {
        if (const auto fault = Transmit(bytes))
            throw LinkFailure({.kind = *fault});
    }

    void SendAwaitingAck(const Bytes& bytes, const WaitTurn& turn = {}) override {
        ackFlag = false;
        Send(bytes);
        if (!firmware.Acknowledges())
            return;
        // The operator's turn while the controller takes its time.
        if (!ackFlag && turn)
            turn();
        if (!ackFlag && waitingAcks > 0) {
            --waitingAcks;
            Acknowledge();
        }
        if (!ackFlag && !up) {
            log.append("down");
            throw LinkFailure({.kind = LinkFaultKind::LinkLost});
        }
        if (!ackFlag) {
            log.append("no ack");
            throw LinkFailure({.kind = LinkFaultKind::NoAcknowledgement, .bound = AckBound});
        }
        log.append("ack");
    }

    // Line by line as the link cuts the body, each line logged as its own
    // command: a paced one awaits its acknowledgement as SendAwaitingAck does.
    void SendBody(UploadBodyPieces& pieces, bool paced, const BodyProgress& progress) override {
        int64_t sent = 0;
        for (Bytes piece = pieces.Next(); !piece.isEmpty(); piece = pieces.Next()) {
            for (qsizetype at = 0; at < piece.size();) {
                const std::string_view send = NextBodySend(piece, at);
                const Bytes line(send.data(), qsizetype(send.size()));
                if (paced)
                    SendAwaitingAck(line);
                else
                    Send(line);
                at += line.size();
                sent += line.size();
                progress(sent);
            }
        }
    }

    void RequestListing() override {
        ++listingRequests;
        entries.clear();
        ready = false;
        Transmit(Protocol::CmdListing); // lost on a link that is down
    }
    // The controller lists what it was sent headers for, unless told otherwise.
    bool WaitForListing() override {
        log.append("listing");
        if (!listingArrives || !up)
            return false;
        entries.clear();
        for (const Bytes& name : card)
            entries.append({name.left(8).leftJustified(8, ' '), 0});
        ready = true;
        return true;
    }
    // The controller reports `freeAfterListing`, when set, after the listing.
    bool WaitForFreeSpace() override {
        if (!up)
            return false;
        if (freeAfterListing)
            freeBytes = *freeAfterListing;
        return true;
    }
    bool Ready() const override { return ready; }
    bool Up() const override { return up; }
    uint64_t ConnectionCount() const override { return connections; }
    void Reconnect() override {
        log.append("reconnect");
        up = true;
        ++connections;
    }

    ControllerReport Report() const override {
        ControllerReport report;
        report.firmware = firmware;
        report.firmwareText = Bytes::number(firmware.Number());
        report.complete = true;
        report.freeBytes = freeBytes;
        report.freeSpaceAnswered = firmware.Acknowledges();
        return report;
    }
    CardListingSnapshot Listing() const override { return {.entries = entries, .complete = ready}; }

    static constexpr std::chrono::milliseconds AckBound{10000};

    // All bytes sent, in order, as one text.
    Bytes Wire() const { return sent.join(); }

    // What the controller reported, and the state of its listing.
    Firmware firmware;
    bool ready = true;
    std::optional<int64_t> freeBytes;
    std::optional<int64_t> freeAfterListing;
    QList<CardEntry> entries;
    int listingRequests = 0;
    bool ackFlag = false;

    std::function<AckTiming(const Bytes&)> ackFor; // AtOnce when unset
    int failSendAt = -1;                           // the index of a send that does not go out
    int dropAfterSend = -1; // the index of a send after which the link is found down
    bool up = true;
    bool listingArrives = true;
    bool keepsBodies = true;  // a header puts its name on the card
    bool keepsDeletes = true; // a delete takes the name off the card
    uint64_t connections = 1;
    QList<Bytes> card; // device names the controller was sent headers for
    QList<Bytes> sent;
    QList<Bytes> log;

  private:
    // Sends and logs; the fault when the bytes did not go out.
    std::optional<LinkFaultKind> Transmit(const Bytes& bytes) {
        const int index = sends_++;
        const bool failed = failSendAt == index;
        if (failed)
            up = false; // the send failed: the link is down now
        if (!up) {
            log.append("lost " + bytes);
            return failed ? LinkFaultKind::SendIncomplete : LinkFaultKind::LinkLost;
        }
        sent.append(bytes);
        log.append("send " + bytes);
        if (bytes.startsWith("{<") && keepsBodies)
            card.append(bytes.mid(2, bytes.indexOf('\\') - 2));
        if (bytes.startsWith("{/") && keepsDeletes) {
            const Bytes name = bytes.mid(2, bytes.indexOf('\\') - 2);
            card.removeIf([&](const Bytes& held) { return held.left(8) == name; });
        }
        if (dropAfterSend == index) {
            // The bytes went to the socket, then the controller went away.
            up = false;
            log.append("drop");
        }
        if (lateAck) {
            lateAck = false;
            Acknowledge();
        }
        switch (ackFor ? ackFor(bytes) : AckTiming::AtOnce) {
        case AckTiming::AtOnce:
            Acknowledge();
            break;
        case AckTiming::WhileWaiting:
            ++waitingAcks;
            break;
        case AckTiming::AfterNextSend:
            lateAck = true;
            break;
        case AckTiming::Never:
            break;
        }
        return std::nullopt;
    }

    // Only a firmware that acknowledges does.
    void Acknowledge() {
        if (firmware.Acknowledges())
            ackFlag = true;
    }

    int sends_ = 0;
    int waitingAcks = 0;
    bool lateAck = false;
};
