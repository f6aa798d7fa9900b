#pragma once
// katrel-cli journal: what the delivery journal says went where, for the
// office, without a controller.
#include "cli/cli_request.h"
#include "cli/exit_status.h"

// Reads the journal of this user once, oldest first, and prints the entries
// the request's filter lets through. Takes no lock and opens no connection; a
// journal not yet made prints nothing.
ExitStatus RunJournal(const CliRequest& request);
