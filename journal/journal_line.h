#pragma once
// A journal entry as one line of JSON (UTF-8, no line break inside), and back.
#include "journal/journal_entry.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The entry as its line, with the line end.
QByteArray JournalLine(const JournalEntry& entry);

// The entry of a line (with or without its end); none when the line is not a
// whole entry, as one torn by a power cut.
std::optional<JournalEntry> ParseJournalLine(QByteArrayView line);
