#pragma once
// A front end's delivery journal: it records every transfer's outcome for
// the office, and tells the pass what the journal says stands on a card. The
// window holds one for its life, each katrel-cli command one, the watch one;
// a front end that gives the card session none records nothing.
#include "journal/journal_entry.h"
#include "journal/journal_index.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"

#include <QString>

#include <optional>

// What a front end does with a cut list whose card name the card holds from
// a file the journal has no record of.
enum class UnknownCardFile {
    Replace, // the window, as it always has
    Keep,    // katrel-cli and the watch refuse the file, unless told to replace
};

class DeliveryJournal {
  public:
    DeliveryJournal(const QString& folder, QString program);

    // Takes in what this and other programs appended since the last look
    // (the whole journal at the first): before each decision.
    void Refresh();

    // The last delivery of `cardName` to the controller, not deleted since.
    std::optional<JournalEntry> Standing(const JournalController& controller,
                                         const Bytes& cardName) const;

    // Appends the entry, stamped with the time and this program. The first
    // failure to write is handed back, to be told once; later ones are not.
    std::optional<JournalWriteFailure> Record(JournalEntry entry);

  private:
    JournalWriter writer_;
    JournalReader reader_;
    JournalIndex index_;
    QString program_;
    bool failureTold_ = false;
};
