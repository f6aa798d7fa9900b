#pragma once
// Which entries of the delivery journal katrel-cli journal prints: those from
// a time on, of one controller, one source file or one card name.
#include "journal/journal_entry.h"

#include <QDateTime>
#include <QString>

struct JournalFilter {
    QDateTime since;    // invalid: from the first entry
    QString controller; // an address, address:port or serial number; empty: any
    QString file;       // a file name, or a path (one with a folder); empty: any
    Bytes card;         // the card name as the card has it; empty: any

    bool Matches(const JournalEntry& entry) const;
};
