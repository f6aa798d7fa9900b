#pragma once
// The window's texts made from what the card session tells and why it
// refuses: the operator's boxes during a transfer and the error reports. The
// names in them as VisibleText shows them.
#include "transfer/card_session.h"
#include "transfer/cut_line_check.h"
#include "transfer/transfer_notice.h"
#include "transfer/upload_check.h"

#include <QString>
#include <QStringList>

#include <optional>

// The window's title, and the refusal of a transfer, while the controller's
// firmware takes no uploads.
QString FirmwareTakesNoUploadsText();

// Why a transfer was refused before anything went out.
QString TransferRefusedText(const TransferRefused& refused);

// «Ошибка в файле: …»: what is wrong with a line of a cut list.
QString LineFaultText(const LineFault& fault);

// «Имя файла X изменено на Y»; none when the card keeps the file's name.
std::optional<QString> RenameNoticeText(const CardName& name);

// What became of the delivery journal, for the operator's box during a
// transfer: JournalFaultSentence and that the transfers go on.
QString JournalFaultText(const JournalFault& fault);
// The shop's database answers again after it was told away.
QString ShopJournalBackText(const QString& shop);
// What became of the delivery journal, its path and the system's reason:
// the journal window's note.
QString JournalFaultSentence(const JournalFault& fault);

// Why a file will not be uploaded, after its name.
QString RefusalReasonText(const FileRefused& refused);

// The boxes a notice is shown in, one text each, in order.
QStringList NoticeTexts(const TransferNotice& notice);

// Whether a manual pass tells the notice at its end, in one box with the
// others of its kind, rather than in a box of its own at once: a file not
// uploaded for a reason of the journal or the disk, or changed during its
// upload. The line check and a new card name still have boxes of their own.
bool ToldAtPassEnd(const TransferNotice& notice);
// The one box at a pass's end: each file's text (NoticeTexts) on a line of its own.
QString PassEndText(const QStringList& texts);
