#pragma once
// The link to the controller and the card session on it, as the window has
// them, for one command of katrel-cli: the main thread waits, bounded, for
// what the link's reader receives.
#include "cli/controller_address.h"
#include "link/device_link.h"
#include "transfer/card_session.h"
#include "transfer/operator_port.h"

#include <chrono>

// "host:port" as the operator writes it.
QString AddressText(const ControllerAddress& address);
// Which reply of the controller did not convert, and why.
QString BadReplyText(const BadReply& bad);

class ControllerConnection {
  public:
    explicit ControllerConnection(OperatorPort& console);
    ControllerConnection(const ControllerConnection&) = delete;
    ControllerConnection& operator=(const ControllerConnection&) = delete;

    // Connects, then waits up to `handshakeBound` for the handshake and the
    // card listing and, when the firmware reports free space, for the figure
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

    DeviceLink& Link() { return link_; }
    CardSession& Session() { return session_; }

  private:
    // Throws CliFailure with ExitNoLink, naming the cause, when the link is down.
    void RequireUp(const ControllerAddress& address) const;

    DeviceLink link_; // no events: the command reads the link's copies
    CardSession session_;
};
