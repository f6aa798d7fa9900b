#pragma once
// Across passes no cut list replaces another on the card: a card name the
// card holds goes only to a later version of the cut list that the journal
// shows was sent there under it (from the same file, to the same controller,
// not deleted since). A file of the same name in another folder is another
// cut list: order 1002's "раскрой.txt" does not replace order 1001's. Within
// one pass CardNamesTaken keeps the names apart.
#include "journal/journal_entry.h"
#include "link/link_port.h"
#include "transfer/delivery_journal.h"

#include <QList>
#include <QString>

#include <optional>

// The card file a cut list would replace against the rule.
struct HeldCardFile {
    std::optional<JournalEntry> sentFrom; // none: the journal has no record of it
};

// Whether the card, as `listing` shows it, holds `cardName`.
bool CardHolds(const QList<CardEntry>& listing, const Bytes& cardName);

// The journal's standing delivery of `cardName` to the controller, while the
// listing still names it: what the card holds under that name by the journal.
std::optional<JournalEntry> StandingOnCard(const QList<CardEntry>& listing,
                                           const DeliveryJournal& journal,
                                           const JournalController& controller,
                                           const Bytes& cardName);

// The card file that the cut list at `path` may not replace under
// `cardName`; none when it may go.
std::optional<HeldCardFile> HeldAgainst(const QString& path, const Bytes& cardName,
                                        const QList<CardEntry>& listing,
                                        const DeliveryJournal& journal,
                                        const JournalController& controller,
                                        UnknownCardFile unknown);
