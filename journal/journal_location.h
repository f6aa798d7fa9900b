#pragma once
// Where the user's delivery journal lives: beside the user's own data, the
// same for the window, katrel-cli and the watch however they were started.
#include <QString>

// Linux: $XDG_DATA_HOME/katrel, else ~/.local/share/katrel; Windows:
// %APPDATA%\Katrel. Only names it: the journal's store makes it.
QString JournalFolder();
