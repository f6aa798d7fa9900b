#pragma once
// What an operator's command needs of the link to the controller: the two
// ways out to the wire, the listing and its bounded wait, copies of what the
// controller reported and whether the link is up. The acknowledgement flag
// stays inside the link. The card session talks to the controller only
// through this, so it can be tried on a scripted link.
#include "common/text.h"
#include "link/controller_report.h"
#include "link/link_fault.h"
#include "link/upload_body_pieces.h"

#include <cstdint>
#include <functional>

// The operator's turn while the link waits for the controller: called on the
// waiting thread every ProgressInterval; what it throws ends the wait.
using WaitTurn = std::function<void()>;

class LinkPort {
  public:
    virtual ~LinkPort() = default;
    // Sends the bytes in one piece, no acknowledgement expected. Throws
    // LinkFailure: LinkLost when the link is down, SendIncomplete when the
    // send failed or did not finish within its bound (the link is down then).
    virtual void Send(const Bytes& bytes) = 0;
    // Sends the bytes and returns once the controller has acknowledged them,
    // or at once after the send when its firmware does not acknowledge. An
    // acknowledgement that arrives during the send counts. Throws LinkFailure
    // as Send does, LinkLost as soon as the link goes down while waiting,
    // NoAcknowledgement when the bound passes first. `turn`, if any, runs
    // while the acknowledgement is awaited.
    virtual void SendAwaitingAck(const Bytes& bytes, const WaitTurn& turn = {}) = 0;
    // Sends an upload's body after its header, each line in a send of its
    // own. `paced`, on a firmware that acknowledges: each line once the
    // controller has acknowledged the one before (the first at once), and
    // returns once the last is acknowledged; otherwise back to back.
    // `progress` as BodyProgress says. Throws LinkFailure as SendAwaitingAck
    // does, NoAcknowledgement when the bound passes after a line; and what
    // `pieces` or `progress` throw.
    virtual void SendBody(UploadBodyPieces& pieces, bool paced, const BodyProgress& progress) = 0;
    // Empties the card listing and asks the controller for a new one; on a
    // link that is down the request is lost.
    virtual void RequestListing() = 0;
    // Waits, bounded like the acknowledgement, until a requested card listing
    // has arrived whole; false when it did not.
    virtual bool WaitForListing() = 0;
    // Waits, bounded like the acknowledgement, for the free-space figure a
    // firmware that reports one sends after each listing; true once it came,
    // or at once when none is due.
    virtual bool WaitForFreeSpace() = 0;
    // The handshake and the last listing are complete.
    virtual bool Ready() const = 0;
    // Whether a connection to the controller is up now.
    virtual bool Up() const = 0;
    // Counts the connections made: a different number means the link went
    // down in between.
    virtual uint64_t ConnectionCount() const = 0;
    // Closes the connection and connects again to the same address, so that a controller left in
    // the middle of a file starts reading anew; the handshake and the listing
    // follow as after any connect.
    virtual void Reconnect() = 0;
    // Copies of what the controller reported and of its card listing.
    virtual ControllerReport Report() const = 0;
    virtual CardListingSnapshot Listing() const = 0;
};
