#include "transfer/card_record.h"

void CardRecord::SetAddress(const QString& host, int32_t port) {
    host_ = host;
    port_ = port;
}

JournalController CardRecord::Controller() const {
    return {.host = host_, .port = port_, .serial = link_.Report().serial};
}

void CardRecord::Record(JournalEntry entry) {
    if (!journaling_.journal)
        return;
    entry.controller = Controller();
    if (const auto failure = journaling_.journal->Record(std::move(entry)))
        window_.Tell(JournalNotWritten{*failure});
}

void CardRecord::Refresh() {
    if (journaling_.journal)
        journaling_.journal->Refresh();
}
