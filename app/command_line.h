#pragma once
// The program's command line: --help, --version, nothing else.
#include <QStringList>

#include <optional>

// Reads the arguments left after Qt took its own (-style, -platform, ...). Prints the help, the
// version or the error and returns the exit status when the program ends here (0, or 2 for a bad
// command line); returns nothing when it goes on to its window.
std::optional<int> HandleCommandLine(const QStringList& arguments);
