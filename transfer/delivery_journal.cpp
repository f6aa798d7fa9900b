#include "transfer/delivery_journal.h"

#include <QDateTime>

#include <utility>

DeliveryJournal::DeliveryJournal(const QString& folder, QString program)
    : writer_(folder), reader_(folder), program_(std::move(program)) {}

void DeliveryJournal::Refresh() {
    // The index's last word on a card file wins: reading this program's own
    // lines again, in their place among the others', leaves it right.
    reader_.ReadNew([this](const JournalEntry& entry) { index_.Add(entry); });
}

std::optional<JournalEntry> DeliveryJournal::Standing(const JournalController& controller,
                                                      const Bytes& cardName) const {
    return index_.StandingDelivery(controller, cardName);
}

std::optional<JournalWriteFailure> DeliveryJournal::Record(JournalEntry entry) {
    entry.time = QDateTime::currentDateTime();
    entry.program = program_;
    // Known at once, also when the journal cannot be written.
    index_.Add(entry);
    const auto failure = writer_.Append(entry);
    if (!failure || failureTold_)
        return std::nullopt;
    failureTold_ = true;
    return failure;
}
