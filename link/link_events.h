#pragma once
// What the link, the receive decoder and the reply dispatcher do outside the
// state record: sending on the connection, and window updates that the
// window side hands over to the user-interface thread without waiting.
#include "common/text.h"

#include <cstdint>

// The link as the operator sees it.
enum class LinkStatus : uint8_t { Down, Connecting, Up };

class LinkEvents {
  public:
    virtual ~LinkEvents() = default;
    virtual void SendText(const Bytes& text) = 0;
    virtual void AddCardLine(int index, const Bytes& text) = 0;
    virtual void ShowFreeSpace(const Bytes& text) = 0; // the free-space text under the card list
    virtual void ShowLabelMenu() = 0;                  // the label upload entry becomes visible
    virtual void DeviceInfoChanged() = 0;              // the information window is to be refreshed
    virtual void FirmwareGateDue() = 0;                // the firmware gate is to run
    virtual void CardListReset() = 0;                  // a new connection lists the card afresh
    virtual void LinkStatusChanged(LinkStatus status) = 0;
};
