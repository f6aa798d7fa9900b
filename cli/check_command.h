#pragma once
// katrel-cli check: the checks of an upload pass on cut lists, with no
// controller, so that the office can check its cut lists before they reach
// the shop floor.
#include "cli/cli_request.h"
#include "cli/exit_status.h"

// Reads no settings file and opens no connection. ExitSuccess when every
// file would go to the card, ExitTransferFailed otherwise.
ExitStatus RunCheck(const CliRequest& request);
