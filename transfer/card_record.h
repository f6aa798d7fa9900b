#pragma once
// What the card session writes to the delivery journal and reads back from
// it: every outcome stamped with the controller, and a journal that cannot be
// written told once. Without a journal nothing is recorded.
#include "journal/journal_entry.h"
#include "link/link_port.h"
#include "transfer/delivery_journal.h"
#include "transfer/operator_port.h"

#include <QString>

#include <cstdint>

// What the pass does with a card file the journal does not know, and where
// it records. No journal: nothing is recorded, and card files are replaced as
// they were before it.
struct CardJournaling {
    DeliveryJournal* journal = nullptr;
    UnknownCardFile unknownCardFiles = UnknownCardFile::Replace;
};

class CardRecord {
  public:
    CardRecord(LinkPort& link, OperatorPort& window, const CardJournaling& journaling)
        : link_(link), window_(window), journaling_(journaling) {}

    // Where the link connects, as the journal names the controller.
    void SetAddress(const QString& host, int32_t port);
    // The controller as the journal names it, with the serial number it reported.
    JournalController Controller() const;

    // Appends to the journal, if any; a journal that cannot be used is told once.
    void Record(JournalEntry entry, Durability durability = Durability::OutlivesProgram);
    // An upload's attempt, recorded before its header goes out with the body
    // it is about to send; Complete gives it its outcome.
    JournalAttempt BeginUpload(JournalEntry entry, const QByteArray& body);
    void Complete(const JournalAttempt& attempt, JournalOutcome outcome, const QString& detail,
                  Durability durability = Durability::OutlivesProgram);
    // Takes in what other programs appended to the journal: before each decision.
    void Refresh();

    const DeliveryJournal* Journal() const { return journaling_.journal; }
    UnknownCardFile UnknownCardFiles() const { return journaling_.unknownCardFiles; }

  private:
    void TellFault();

    LinkPort& link_;
    OperatorPort& window_;
    CardJournaling journaling_;
    QString host_;
    int32_t port_ = 0;
};
