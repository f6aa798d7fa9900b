/*
 * Replays journal entries into a list per card name, with one record for each controller it can
 * tell apart. Each delivery or deletion overwrites its record without comparing sequence or time,
 * so feeding entries out of order would leave a stale answer. Both lookups go by the same SameAs
 * test that Add uses to find the record.
 */
#include "journal/journal_index.h"

#include <algorithm>

namespace {

// An upload that broke off may have left its file on the card, part of it:
// that card file is the cut list's own, which its next attempt replaces.
bool IsDelivery(JournalOutcome outcome) {
    return outcome == JournalOutcome::Attempt || outcome == JournalOutcome::Sent ||
           outcome == JournalOutcome::Proven || outcome == JournalOutcome::Failed;
}

} // namespace

void JournalIndex::Add(const JournalEntry& entry) {
    const bool delivery = IsDelivery(entry.outcome);
    // Refusals and source-file outcomes leave the card's file as it was, so they must not displace
    // the standing delivery or make Knows true.
    if (!delivery && entry.outcome != JournalOutcome::CardFileDeleted)
        return;
    QList<CardFileRecord>& records = byCardName_[entry.cardName];
    auto record = std::find_if(records.begin(), records.end(), [&](const CardFileRecord& r) {
        return r.controller.SameAs(entry.controller);
    });
    if (record == records.end())
        record = records.insert(records.end(), CardFileRecord{entry.controller, {}});
    // A record first matched by address gains its serial here and is then found even after the
    // address changes; an entry without a serial must not erase it.
    if (!entry.controller.serial.isEmpty())
        record->controller = entry.controller; // the newest with a serial number
    // A deletion empties the record but keeps it, so StandingDelivery gives none while Knows stays
    // true.
    record->delivery = delivery ? std::optional(entry) : std::nullopt;
}

void JournalIndex::Add(const QList<JournalEntry>& entries) {
    for (const JournalEntry& entry : entries)
        Add(entry);
}

std::optional<JournalEntry> JournalIndex::StandingDelivery(const JournalController& controller,
                                                           const Bytes& cardName) const {
    const auto records = byCardName_.constFind(cardName);
    if (records == byCardName_.cend())
        return std::nullopt;
    for (const CardFileRecord& record : *records)
        if (record.controller.SameAs(controller))
            return record.delivery;
    return std::nullopt;
}

bool JournalIndex::Knows(const JournalController& controller, const Bytes& cardName) const {
    const auto records = byCardName_.constFind(cardName);
    return records != byCardName_.cend() &&
           std::any_of(records->begin(), records->end(), [&](const CardFileRecord& record) {
               return record.controller.SameAs(controller);
           });
}
