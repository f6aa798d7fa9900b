#pragma once
// katrel-cli's words for what the card session tells and why it refuses:
// the notices of a transfer on standard error, the findings of the check,
// and why a file was not or will not be uploaded. File and card names in them
// are escaped (EscapedText), so that a name cannot make a line of its own.
#include "transfer/card_session.h"
#include "transfer/cut_line_check.h"
#include "transfer/transfer_notice.h"
#include "transfer/upload_check.h"

#include <QString>

#include <cstdint>
#include <optional>

// What is wrong with a line of a cut list.
QString LineFaultText(const LineFault& fault);

// "<file> is named <card name> on the card".
QString RenamedText(const QString& shown, const CardName& name);

// What is known of why a file does not go; what a report does not know stays empty.
struct RefusalFacts {
    std::optional<RefusalKind> kind; // none: the link failed the file
    int64_t bodySize = 0;
    std::optional<int64_t> freeBytes{};
    QString unreadableReason{};
    QString cardNameHolder{};             // SameCardName: the file that has the card name
    Bytes cardName{};                     // SameCardName: the name both would have
    std::optional<LineFault> lineFault{}; // LineCheck: the first failing line
    // CardNameHeld: the journal's delivery of the card file (with cardName);
    // none when the journal has no record of it.
    std::optional<JournalEntry> cardNameHeldBy{};
    QString fileSet = QStringLiteral("the upload"); // what an unnamed holder is a file of
};

RefusalFacts FactsOf(const FileRefused& refused);

// Why a file was not or will not be uploaded.
QString RefusalReason(const RefusalFacts& facts);

// A file that was to leave the disk, kept because it changed during its upload.
QString ChangedDuringUploadText(const QDateTime& readAt);

// The delivery journal cannot be written; told once.
QString JournalNotWrittenText(const JournalWriteFailure& failure);

// What a notice says, on one or more lines of its own.
QString NoticeText(const TransferNotice& notice);

// Why a transfer was refused before anything went out.
QString TransferRefusedText(const TransferRefused& refused);
