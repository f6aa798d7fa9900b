#pragma once
// What the card session tells the operator on the way, as facts: each front
// end words them its own way (the window in boxes, katrel-cli on standard
// error).
#include "journal/journal_fault.h"
#include "transfer/upload_check.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <variant>

// The pass does not send the file. Not told for want of space: the pass
// goes on with the next file, and the front end's report names it.
struct FileRefused {
    FileCheck check;
};

// The file goes to the card under another name than its own.
struct FileRenamed {
    QString shown; // as the operator knows the file
    CardName name;
};

// Before "delete before" empties the card: the files of the pass that will
// not go. When none will, the card is left as it is.
struct FilesWillNotGo {
    QList<FileRefused> files{};
    bool cardLeftAsIs = false;
};

// The file was to leave the disk, but the card could not be shown to hold it.
struct FileUnconfirmed {
    QString shown;
};

// The file was to leave the disk, but it changed during its upload: the card
// has the version read at `readAt`.
struct FileChangedDuringUpload {
    QString shown;
    QDateTime readAt;
};

// The card has the file, but the system would not remove it from the disk:
// read-only, or held open by another program.
struct FileNotRemoved {
    QString shown;
    QString reason; // the system's
};

// The delivery journal could not be used as it should: told once, and the
// transfers go on, remembered in memory.
struct JournalTrouble {
    JournalFault fault;
};

// The shop's database answers again after it was told away (a JournalTrouble
// of kind ShopAway or ShopRefused): what this PC recorded meanwhile went to it.
struct ShopJournalBack {
    QString shop; // the database by name
};

using TransferNotice = std::variant<FileRefused, FileRenamed, FilesWillNotGo, FileUnconfirmed,
                                    FileChangedDuringUpload, FileNotRemoved, JournalTrouble,
                                    ShopJournalBack>;
