#include "transfer/card_record.h"

void CardRecord::SetAddress(const QString& host, int32_t port) {
    host_ = host;
    port_ = port;
}

JournalController CardRecord::Controller() const {
    return {.host = host_, .port = port_, .serial = link_.Report().serial};
}

void CardRecord::TellFault() {
    DeliveryJournal& journal = *journaling_.journal;
    if (const auto fault = journal.TakeFault())
        window_.Tell(JournalTrouble{*fault});
    if (const auto change = journal.TakeShopChange()) {
        if (change->away)
            window_.Tell(JournalTrouble{*change->away});
        else
            window_.Tell(ShopJournalBack{journal.Shop().Name()});
    }
}

void CardRecord::Record(JournalEntry entry, Durability durability) {
    if (!journaling_.journal)
        return;
    entry.controller = Controller();
    journaling_.journal->Record(std::move(entry), {}, durability);
    TellFault();
}

JournalAttempt CardRecord::BeginUpload(JournalEntry entry, const QByteArray& body) {
    if (!journaling_.journal)
        return {};
    entry.controller = Controller();
    JournalAttempt attempt = journaling_.journal->Record(std::move(entry), body);
    TellFault();
    return attempt;
}

void CardRecord::Complete(const JournalAttempt& attempt, JournalOutcome outcome,
                          const QString& detail, Durability durability) {
    if (!journaling_.journal)
        return;
    journaling_.journal->Complete(attempt, outcome, detail, durability);
    TellFault();
}

void CardRecord::Refresh() {
    if (!journaling_.journal)
        return;
    journaling_.journal->Refresh();
    TellFault();
}
