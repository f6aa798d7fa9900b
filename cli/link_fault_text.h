#pragma once
// katrel-cli's words for a link fault, and the exit status it ends with.
#include "cli/exit_status.h"
#include "link/link_fault.h"

#include <QString>

// One line: "the link to the controller went down", "the controller did not
// acknowledge within 10 s", ...
QString LinkFaultText(const LinkFault& fault);

// ExitNoLink when the controller could not be reached or its reply ended the
// connection, ExitControllerInUse when another program has it, otherwise
// (a transfer the link broke) ExitTransferFailed.
ExitStatus LinkFaultStatus(const LinkFault& fault);
