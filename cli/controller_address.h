#pragma once
// Where the controller is: nastr.dat as the window reads it, or the settings
// file the command line names, overridden by --host and --port.
#include "cli/cli_request.h"
#include "common/text.h"
#include "journal/shop_database.h"

#include <cstdint>

struct ControllerAddress {
    Bytes host;
    uint16_t port = 0;
};

// Throws CliFailure with ExitBadCommandLine when the named settings file is
// missing or cannot be read (naming why: a folder, a loop of links, ...), or when the port the
// address would take from a file is bad. Every other line of the file that is not understood is
// skipped with a warning on standard error.
ControllerAddress FindControllerAddress(const CliRequest& request);

// The shop's database the programs of this PC record in (settings/shop_setting.h), from
// katrel.ini beside the settings file the command uses; not set: none.
ShopDatabase FindShopDatabase(const CliRequest& request);
