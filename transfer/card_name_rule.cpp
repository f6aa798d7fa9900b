#include "transfer/card_name_rule.h"

#include "transfer/journal_entries.h"
#include "transfer/upload_check.h"

#include <algorithm>

bool CardHolds(const QList<CardEntry>& listing, const Bytes& cardName) {
    const Bytes listed = ListedCardName(cardName);
    return !listed.isEmpty() &&
           std::any_of(listing.begin(), listing.end(),
                       [&](const CardEntry& e) { return Trim(e.name) == listed; });
}

std::optional<JournalEntry> StandingOnCard(const QList<CardEntry>& listing,
                                           const DeliveryJournal& journal,
                                           const JournalController& controller,
                                           const Bytes& cardName) {
    if (!CardHolds(listing, cardName))
        return std::nullopt;
    return journal.Standing(controller, ListedCardName(cardName));
}

std::optional<HeldCardFile> HeldAgainst(const QString& path, const Bytes& cardName,
                                        const QList<CardEntry>& listing,
                                        const DeliveryJournal& journal,
                                        const JournalController& controller,
                                        UnknownCardFile unknown) {
    if (!CardHolds(listing, cardName))
        return std::nullopt;
    const auto standing = journal.Standing(controller, ListedCardName(cardName));
    if (!standing)
        return unknown == UnknownCardFile::Replace ? std::nullopt : std::optional(HeldCardFile{});
    if (journal.FromSource(*standing, path))
        return std::nullopt; // an earlier version of this cut list
    return HeldCardFile{standing};
}
