#pragma once
// What an operator's command needs of the link to the controller: one way out
// to the wire, the bounded waits, and whether the link is up. The card session
// talks to the controller only through this, so it can be tried on a scripted
// link.
#include "common/text.h"

#include <cstdint>

class LinkPort {
  public:
    virtual ~LinkPort() = default;
    // Sends the bytes in one piece; false when they did not go out (the link
    // was down, or the send failed and the link is down now).
    virtual bool Send(const Bytes& bytes) = 0;
    // Returns once the controller has acknowledged (AckFlag) or at once below
    // firmware 80. Throws CommandError "Нет подтверждения от рольганга" when
    // the bound passes first.
    virtual void WaitForAck() = 0;
    // Waits, bounded like the acknowledgement, until a requested card listing
    // has arrived whole; false when it did not.
    virtual bool WaitForListing() = 0;
    // Whether a connection to the controller is up now.
    virtual bool Up() const = 0;
    // Counts the connections made: a different number means the link went
    // down in between.
    virtual uint64_t ConnectionCount() const = 0;
    // Closes the connection and connects afresh, so that a controller left in
    // the middle of a file starts reading anew; the handshake and the listing
    // follow as after any connect.
    virtual void Reopen() = 0;
};
