#pragma once
// What an operator's command needs of the link to the controller: one way out
// to the wire and the bounded acknowledgement wait. The card session talks to
// the controller only through this, so it can be tried on a scripted link.
#include "common/text.h"

class LinkPort {
  public:
    virtual ~LinkPort() = default;
    // Sends the bytes in one piece; false when they did not go out.
    virtual bool Send(const Bytes& bytes) = 0;
    // Returns once the controller has acknowledged (AckFlag) or at once below
    // firmware 80. Throws CommandError "Нет подтверждения от рольганга" when
    // the bound passes first.
    virtual void WaitForAck() = 0;
};
