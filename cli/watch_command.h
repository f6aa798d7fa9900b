#pragma once
// katrel-cli watch: keeps the controller's card supplied from a folder until
// it is stopped.
#include "cli/cli_request.h"
#include "cli/exit_status.h"

// Runs until SIGINT or SIGTERM, then ExitSuccess. Throws CliFailure with
// ExitBadCommandLine when the folder is not there or the address is bad.
ExitStatus RunWatch(const CliRequest& request);
