#pragma once
// katrel-cli journal: what the delivery journal says went where, for the
// office, without a controller; a cut list it sent written back to a file;
// how long it keeps the cut lists sent.
#include "cli/cli_request.h"
#include "cli/exit_status.h"

// journal: prints the entries of this user's journal that the request's
// filter lets through, oldest first. journal restore: writes the body of a
// delivery, as sent, to a file it makes (never over one). journal keep:
// shows or sets how long the bodies are kept. Takes no lock and opens no
// connection; a journal not yet made prints nothing and is not made by
// reading it. Throws CliFailure with the status of what went wrong
// (ExitJournalUnusable for a journal that cannot be opened or read).
ExitStatus RunJournal(const CliRequest& request);
