#pragma once
// Why the delivery journal could not be used as it should: told to the
// operator once, with its path and the system's reason, while the transfers
// go on with what the program remembers.
#include <QString>

enum class JournalFaultKind {
    Unwritable, // the folder or the file cannot be made or written (read-only, no right)
    NotAFile,   // something other than a file stands where the journal should be
    Damaged,    // no database, or a damaged one: kept aside (keptAs), a new one begun
    Locked,     // another program held it past the wait
    Newer,      // written by a newer Katrel: left as it is
    Full,       // the disk is full
};

struct JournalFault {
    JournalFaultKind kind = JournalFaultKind::Unwritable;
    QString path;   // the journal's file or folder, with the system's separators
    QString reason; // the system's words, or the database's; may be empty
    QString keptAs; // Damaged: where the damaged journal was put
};
