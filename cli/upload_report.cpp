#include "cli/upload_report.h"

#include "cli/transfer_texts.h"
#include "common/escaped_text.h"

std::optional<QString> UploadProblemText(const FileOutcome& outcome,
                                         const UploadAllOptions& options) {
    const QString path = EscapedText(outcome.path);
    if (!outcome.Sent())
        return QStringLiteral("%1 was not uploaded: %2").arg(path, RefusalReason(outcome.check));
    if (!options.deleteAfterUpload)
        return std::nullopt;
    switch (outcome.source) {
    case SourceFate::Removed:
    case SourceFate::LeftFolder:
        return std::nullopt;
    case SourceFate::ChangedSinceRead:
        return path + QLatin1Char(' ') + ChangedDuringUploadText(outcome.check.read.ReadAt);
    case SourceFate::NotRemoved:
        return NotRemovedText(outcome.path, outcome.notRemovedReason);
    case SourceFate::Kept:
        return QStringLiteral("%1 was sent but is left on disk: the card could not be shown to "
                              "hold it")
            .arg(path);
    }
    return std::nullopt;
}

void UploadConsole::Tell(const TransferNotice& notice) {
    if (std::holds_alternative<FileRefused>(notice) ||
        std::holds_alternative<FileUnconfirmed>(notice) ||
        std::holds_alternative<FileChangedDuringUpload>(notice) ||
        std::holds_alternative<FileNotRemoved>(notice))
        return;
    if (const auto* refused = std::get_if<FilesWillNotGo>(&notice)) {
        // Only that the card is left as it is: the report names each file.
        if (refused->cardLeftAsIs)
            ConsoleOperator::Tell(FilesWillNotGo{.cardLeftAsIs = true});
        return;
    }
    ConsoleOperator::Tell(notice);
}
