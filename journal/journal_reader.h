#pragma once
// The journal's first form: one JSON line per entry in monthly files
// (journal-2026-12.jsonl), appended by earlier Katrels. A file is read once,
// a piece at a time, when the journal's database takes it in.
#include "journal/journal_entry.h"

#include <QString>
#include <QStringList>

#include <functional>

// What a reading met besides the entries it handed on.
struct JournalReading {
    int entries = 0;
    // Lines that are no whole entry (torn by a power cut, or edited by hand).
    int tornLines = 0;
    // Why the file could not be read; empty when it was.
    QString unreadable;
};

// Hands each entry of the file at `path` to `take`, in the file's order.
JournalReading ReadMonthlyFile(const QString& path,
                               const std::function<void(const JournalEntry&)>& take);
