#pragma once
// katrel-cli's commands, each one connection to the controller.
#include "cli/cli_request.h"
#include "cli/exit_status.h"

// Checks what the command names, connects and runs it. Throws CliFailure,
// or CommandError when a transfer fails on the way.
ExitStatus RunCliRequest(const CliRequest& request);
