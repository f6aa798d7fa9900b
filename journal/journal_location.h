#pragma once
// Where the user's delivery journal lives: beside the user's own data, the
// same for the window, katrel-cli and the watch however they were started.
#include <QDate>
#include <QString>

// Linux: $XDG_DATA_HOME/katrel, else ~/.local/share/katrel; Windows:
// %APPDATA%\Katrel. Only names it: the writer makes it.
QString JournalFolder();

// The journal's file for a month: journal-2026-12.jsonl. One file a month
// keeps each file bounded; old months stay.
QString JournalMonthFile(const QString& folder, const QDate& month);
