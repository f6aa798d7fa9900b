#include "cli/upload_report.h"

#include "cli/transfer_texts.h"
#include "common/escaped_text.h"

std::optional<QString> UploadProblemText(const PassFileResult& result,
                                         const UploadAllOptions& options) {
    if (!result.sent)
        return QStringLiteral("%1 was not uploaded: %2")
            .arg(EscapedText(result.path),
                 RefusalReason({.kind = result.refusal,
                                .bodySize = result.bodySize,
                                .freeBytes = result.freeBytes,
                                .unreadableReason = result.unreadableReason,
                                .cardName = result.cardName,
                                .cardNameHeldBy = result.cardNameHeldBy}));
    if (result.changedSince)
        return EscapedText(result.path) + QLatin1Char(' ') +
               ChangedDuringUploadText(*result.changedSince);
    if (options.deleteAfterUpload && !result.confirmed)
        return QStringLiteral("%1 was sent but is left on disk: the card could not be shown to "
                              "hold it")
            .arg(EscapedText(result.path));
    return std::nullopt;
}
