#pragma once
// The delivery journal as the tests read and fill it: every entry of the
// journal in `folder`, in its order, and entries put there as if earlier
// programs had recorded them.
#include "journal/local_journal_store.h"

#include <QList>
#include <QString>
#include <QTest>

inline QList<JournalEntry> StoredEntries(const QString& folder) {
    LocalJournalStore store(folder);
    const auto fault = store.Open();
    if (fault && !store.IsOpen())
        qFatal("journal %s not opened: %s", qPrintable(fault->path), qPrintable(fault->reason));
    QList<JournalEntry> entries;
    store.Read({}, [&](const JournalEntry& entry) { entries.append(entry); });
    return entries;
}

inline void StoreEntries(const QString& folder, const QList<JournalEntry>& entries) {
    LocalJournalStore store(folder);
    const auto fault = store.Open();
    if (fault && !store.IsOpen())
        qFatal("journal %s not opened: %s", qPrintable(fault->path), qPrintable(fault->reason));
    QList<EntryToStore> stored;
    for (const JournalEntry& entry : entries)
        stored.append({entry, {}});
    store.Append(stored);
}
