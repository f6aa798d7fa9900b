#pragma once
// What an operator's command needs of the link to the controller: one way out
// to the wire, the bounded waits, the acknowledgement flag, copies of what
// the controller reported and whether the link is up. The card session talks
// to the controller only through this, so it can be tried on a scripted
// link.
#include "common/errors.h"
#include "common/text.h"
#include "link/controller_report.h"
#include "link/firmware.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// "Нет подтверждения от рольганга": the acknowledgement did not come in time.
QString NoAckText();
// "Нет связи с рольгангом": the link to the controller is down.
QString NoLinkText();

// The link went down while a command waited on it; the text is NoLinkText().
class LinkDownError : public CommandError {
  public:
    LinkDownError() : CommandError(NoLinkText()) {}
};

class LinkPort {
  public:
    virtual ~LinkPort() = default;
    // Sends the bytes in one piece; false when they did not go out (the link
    // was down, or the send failed and the link is down now).
    virtual bool Send(const Bytes& bytes) = 0;
    // Returns once the controller has acknowledged or at once when its
    // firmware does not acknowledge. Throws LinkDownError as soon as the link
    // is down, CommandError NoAckText() when the bound passes first.
    virtual void WaitForAck() = 0;
    // The next acknowledgement is for what goes out next: cleared right
    // before the send, so that one arriving at once is kept.
    virtual void ExpectAck() = 0;
    // Nothing is outstanding: the next paced command goes out at once.
    virtual void TakeAsAcknowledged() = 0;
    // Empties the card listing and asks the controller for a new one; on a
    // link that is down the request is lost.
    virtual void RequestListing() = 0;
    // Waits, bounded like the acknowledgement, until a requested card listing
    // has arrived whole; false when it did not.
    virtual bool WaitForListing() = 0;
    // The handshake and the last listing are complete.
    virtual bool Ready() const = 0;
    // Whether a connection to the controller is up now.
    virtual bool Up() const = 0;
    // Counts the connections made: a different number means the link went
    // down in between.
    virtual uint64_t ConnectionCount() const = 0;
    // Closes the connection and connects afresh, so that a controller left in
    // the middle of a file starts reading anew; the handshake and the listing
    // follow as after any connect.
    virtual void Reopen() = 0;

    virtual Firmware ControllerFirmware() const = 0;
    // The controller's last free-space figure; none when it gave none.
    virtual std::optional<int64_t> FreeBytes() const = 0;
    // The card listing's entries as received so far.
    virtual QList<CardEntry> ListedEntries() const = 0;
};
