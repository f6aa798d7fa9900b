#include "transfer/card_eraser.h"

#include "link/protocol.h"

bool CardEraser::Delete(const Bytes& name, const QString& why) {
    if (!link_.Ready())
        return false;
    link_.SendAwaitingAck(Protocol::DeleteCommand(name), [this] { GiveOperatorTurn(window_); });
    JournalEntry deleted;
    deleted.cardName = Trim(name);
    deleted.outcome = JournalOutcome::CardFileDeleted;
    deleted.detail = why;
    record_.Record(deleted);
    return true;
}

bool CardEraser::DeleteEvery(const QString& why) {
    bool allWent = true;
    // The listing as it is before the first delete.
    for (const CardEntry& entry : link_.Listing().entries) {
        GiveOperatorTurn(window_);
        allWent = Delete(entry.name, why) && allWent;
    }
    return allWent;
}
