#pragma once
// The link to the controller and the card session on it, as the window has
// them, for one command of katrel-cli: the main thread waits, bounded, for
// what the reader thread records in the state record.
#include "cli/controller_address.h"
#include "link/device_link.h"
#include "link/link_events.h"
#include "link/state_record.h"
#include "transfer/card_session.h"
#include "transfer/operator_port.h"

#include <atomic>
#include <chrono>

class ControllerConnection : private LinkEvents {
  public:
    explicit ControllerConnection(OperatorPort& console);
    ~ControllerConnection() override;
    ControllerConnection(const ControllerConnection&) = delete;
    ControllerConnection& operator=(const ControllerConnection&) = delete;

    // Connects, then waits up to `handshakeBound` for the handshake and the
    // card listing and, from firmware 80 on, for the free-space figure
    // within what is left of it. Throws CliFailure with ExitNoLink when the
    // host is unknown, the connect fails or the handshake does not end.
    void Open(const ControllerAddress& address, std::chrono::milliseconds handshakeBound);

    // Waits, within the link's acknowledgement bound, for the listing that
    // ends a transfer: the controller has read everything sent before it.
    // Throws CliFailure with ExitTransferFailed when it does not come.
    void AwaitListing();
    // Waits, within the acknowledgement bound, until no listing is arriving;
    // false when one still is.
    bool AwaitReady();

    StateRecord& State() { return state_; }
    CardSession& Session() { return session_; }

  private:
    // What the reader hands over: nothing is shown until the command asks.
    void SendText(const Bytes& text) override { link_.Send(text); }
    void AddCardLine(int, const Bytes&) override {}
    void ShowFreeSpace(const Bytes&) override { freeSpaceReported_ = true; }
    void ShowLabelMenu() override {}
    void DeviceInfoChanged() override {}
    void FirmwareGateDue() override {}
    void CardListReset() override {}
    void LinkStatusChanged(LinkStatus) override {}

    bool Ready();

    StateRecord state_;
    DeviceLink link_;
    CardSession session_;
    std::atomic<bool> freeSpaceReported_{false};
};
