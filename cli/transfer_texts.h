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

// Why a file was not or will not be uploaded, as its check found; a file
// the check let through did not reach the controller whole. `fileSet` is
// what a file that has its card name is a file of.
QString RefusalReason(const FileCheck& check,
                      const QString& fileSet = QStringLiteral("the upload"));

// A file that was to leave the disk, kept because it changed during its upload.
QString ChangedDuringUploadText(const QDateTime& readAt);

// "<file> is on the card but is left on disk: it could not be removed (<why>)".
QString NotRemovedText(const QString& shown, const QString& reason);

// The delivery journal cannot be written; told once.
QString JournalFaultText(const JournalFault& fault);
// The shop's database answers again after it was told away.
QString ShopJournalBackText(const QString& shop);
// The delivery journal cannot be opened or read, for the journal commands
// that end there: its path and why, without the transfers that go on.
QString JournalUnusableText(const JournalFault& fault);

// What a notice says, on one or more lines of its own.
QString NoticeText(const TransferNotice& notice);

// Why a transfer was refused before anything went out.
QString TransferRefusedText(const TransferRefused& refused);
