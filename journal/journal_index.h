#pragma once
// What the journal says stands on each controller's card: for each card name
// the last delivery to it (sent, proven, or an upload that broke off on the
// way, or an attempt never completed), unless a deletion of that card file came after.
#include "journal/journal_entry.h"

#include <QHash>
#include <QList>

#include <optional>

class JournalIndex {
  public:
    // Takes in one entry; entries are added oldest first.
    void Add(const JournalEntry& entry);
    void Add(const QList<JournalEntry>& entries);

    // The last delivery of `cardName` to the controller, when no deletion of
    // that card file followed it.
    std::optional<JournalEntry> StandingDelivery(const JournalController& controller,
                                                 const Bytes& cardName) const;
    // Whether any entry of `cardName` on the controller was added.
    bool Knows(const JournalController& controller, const Bytes& cardName) const;

  private:
    struct CardFileRecord {
        JournalController controller;
        std::optional<JournalEntry> delivery; // none: deleted since
    };
    QHash<Bytes, QList<CardFileRecord>> byCardName_;
};
