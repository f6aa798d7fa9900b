#pragma once
// The program's command line: --help, --version, nothing else. It is read before the window
// system starts, so that the help and the version print on a machine without a display.
#include <QStringList>

#include <optional>

// Reads the whole command line (the program's path first). The options of Qt's window system
// (-platform, -style, ...) are let through for the application object that takes them later.
// Prints the help, the version or the error and returns the exit status when the program ends
// here (0, or 2 for a bad command line); returns nothing when it goes on to its window.
std::optional<int> HandleCommandLine(const QStringList& arguments, const QString& version);
