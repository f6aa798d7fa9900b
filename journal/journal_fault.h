#pragma once
// Why the delivery journal could not be used as it should: told to the
// operator once, with its path and the system's reason, while the transfers
// go on with what the program remembers.
#include <QString>

enum class JournalFaultKind {
    Unwritable,  // the folder or the file cannot be made or written (read-only, no right)
    NotAFile,    // something other than a file stands where the journal should be
    Damaged,     // no database, or a damaged one: kept aside (keptAs), a new one begun
    Locked,      // another program held it past the wait
    Newer,       // written by a newer Katrel: left as it is
    Full,        // the disk is full
    ShopAway,    // the shop's database server cannot be reached, or the connection to it is lost
    ShopRefused, // the shop's server refused (the user, the password, the database, TLS), or
                 // the setting cannot be used as it is
    ShopNewer,   // the shop's database was made by a newer Katrel: left as it is
    ShopPasswordInSetting, // the setting names a password: never sent; it belongs in pgpass
};

struct JournalFault {
    JournalFaultKind kind = JournalFaultKind::Unwritable;
    QString path;   // the journal's file or folder, with the system's separators; the shop's
                    // database by name
    QString reason; // the system's words, or the database's; may be empty
    QString keptAs; // Damaged: where the damaged journal was put

    // The shop's database, not this PC's journal: this PC's journal keeps the entries meanwhile.
    bool OfShop() const {
        return kind == JournalFaultKind::ShopAway || kind == JournalFaultKind::ShopRefused ||
               kind == JournalFaultKind::ShopNewer ||
               kind == JournalFaultKind::ShopPasswordInSetting;
    }
};
