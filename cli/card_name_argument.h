#pragma once
// A card name as the operator gives it to katrel-cli: in the form list and
// every other message print it (EscapedText), so that each listed file can be
// named, also one whose name holds a tab or a NUL byte.
#include "common/text.h"

#include <QString>

// The card name's bytes. Throws CliFailure with ExitBadCommandLine when a
// character of it has no byte in the card's code page: no card file can
// have such a name, and none is taken for it.
Bytes CardNameArgument(const QString& argument);
