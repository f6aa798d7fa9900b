#pragma once
// One line of the delivery journal: what became of one transfer, where and
// when. Every front end appends to the same journal of the user, so that the
// office can answer which cut list went to which controller, and the pass can
// tell an earlier version of a cut list from another cut list under the same
// card name.
#include "common/text.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

enum class JournalOutcome {
    Attempt,         // an upload begun: recorded before its header goes out, and completed by
                     // its outcome; one left so was broken off with its program
    Sent,            // went out whole; the card is not yet known to have it
    Proven,          // the card has it: acknowledged, or named by the listing (detail)
    Refused,         // not sent; detail says why
    Failed,          // the transfer broke off; detail says why
    SourceRemoved,   // the source file left the disk after the card got it
    SourceKept,      // the card has it, but the system would not remove the source; detail: why
    CardFileDeleted, // a card file deleted; detail: one, all, before (the last:
                     // JournalOutcomeCount)
};
// How many outcomes there are, for tables by outcome.
inline constexpr std::size_t JournalOutcomeCount = std::size_t(JournalOutcome::CardFileDeleted) + 1;

// Which controller: the address the program used and the serial number the
// controller reported (empty when it reported none).
struct JournalController {
    QString host;
    int32_t port = 0;
    Bytes serial;

    // The same controller: by serial number where both know it, else by address.
    bool SameAs(const JournalController& other) const;
};

struct JournalEntry {
    int64_t sequence = 0; // the entry's place in the journal, from 1; 0 until it is stored
    QDateTime time;       // local, with its offset: for people, never for order
    QString pc;           // the computer's name where it was made; empty in older entries
    QString program;
    JournalController controller;
    QString source; // the source file's path; empty for a card file deleted
    Bytes cardName;
    int64_t bytes = 0;        // the body as sent
    QByteArray sha256;        // hex of the body as sent; empty when none was read
    QDateTime sourceModified; // the source's modification time when it was read
    JournalOutcome outcome = JournalOutcome::Sent;
    QString detail;
};

// The outcome's name in the journal, and back; none for a name not known.
QString OutcomeName(JournalOutcome outcome);
std::optional<JournalOutcome> OutcomeNamed(QStringView name);
