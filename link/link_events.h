#pragma once
// What the receive decoder and the reply dispatcher do outside the state
// record: sending on the connection, and window updates that the window
// side hands over to the user-interface thread without waiting.
#include "common/text.h"

class LinkEvents {
  public:
    virtual ~LinkEvents() = default;
    virtual void SendText(const Bytes& text) = 0;
    virtual void AddCardLine(int index, const Bytes& text) = 0;
    virtual void ShowFreeSpace(const Bytes& text) = 0; // the free-space text under the card list
    virtual void ShowLabelMenu() = 0;                  // the label upload entry becomes visible
    virtual void DeviceInfoChanged() = 0;              // the information window is to be refreshed
    virtual void FirmwareGateDue() = 0;                // the firmware gate is to run
};
