#pragma once
// katrel-cli's words for what the controller session reports: the address,
// why the link is not ready, who has the controller, what the firmware does
// not take. The controller's bytes and the names in them are escaped
// (EscapedText): each text is one line, and nothing in it acts on a terminal.
#include "cli/controller_address.h"
#include "cli/exit_status.h"
#include "link/link_fault.h"
#include "transfer/firmware_gate.h"

#include <QString>

// "host:port" as the operator writes it.
QString AddressText(const ControllerAddress& address);
// Which reply of the controller did not convert, and why.
QString BadReplyText(const BadReply& bad);
// Why the controller at `address` is not ready for a command: the connect,
// the handshake, or another program that has it.
QString NotReadyText(const LinkFault& fault, const ControllerAddress& address);
// Why the link to the controller at `address` is down, whenever it went.
QString LinkDownText(const LinkFault& fault, const ControllerAddress& address);
QString InUseText(const std::optional<LockHolder>& holder);
// Why this program cannot take the controllers' lock: the path and the
// system's reason.
QString LockUnavailableText(const std::optional<LockProblem>& problem);
QString FirmwareRefusalText(const FirmwareRefusal& refusal);

// One line: "the link to the controller went down", "the controller did not
// acknowledge within 10 s", ...
QString LinkFaultText(const LinkFault& fault);

// ExitNoLink when the controller could not be reached, its reply ended the
// connection or its lock cannot be made, ExitControllerInUse when another program has it, otherwise
// (a transfer the link broke) ExitTransferFailed.
ExitStatus LinkFaultStatus(const LinkFault& fault);
