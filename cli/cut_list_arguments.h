#pragma once
// The files an upload names, checked before anything is sent, so that a
// mistyped name never leaves the card emptied by --delete-before.
#include <QStringList>

// Each FILE as given, each FOLDER as its cut lists as the window takes them.
// Throws CliFailure with ExitBadCommandLine for a path that is not there, a
// file that cannot be read or is not named *.txt, or a folder without cut
// lists.
QStringList CutListPaths(const QStringList& arguments);

// Throws CliFailure with ExitBadCommandLine when `path` is not a file that
// can be read.
void RequireFile(const QString& path);
