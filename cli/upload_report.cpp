#include "cli/upload_report.h"

QString NotSentReason(std::optional<RefusalKind> refusal, int64_t bodySize,
                      std::optional<int64_t> freeBytes, const QString& unreadableReason) {
    if (!refusal)
        return QStringLiteral("it did not reach the controller whole");
    switch (*refusal) {
    case RefusalKind::NoSpace:
        return QStringLiteral("the card has %1 bytes free, the file takes %2")
            .arg(freeBytes.value_or(0))
            .arg(bodySize);
    case RefusalKind::NoCardName:
        return QStringLiteral("its name has no character the card takes");
    case RefusalKind::SameCardName:
        return QStringLiteral("another file of the upload has its card name");
    case RefusalKind::LineCheck:
        return QStringLiteral("a line fails the line check");
    case RefusalKind::Unreadable:
        return QStringLiteral("it could not be read: ") + unreadableReason;
    }
    return {};
}

QString ChangedDuringUploadText(const QDateTime& readAt) {
    return QStringLiteral("changed during its upload: kept on disk; the card has the version "
                          "read at %1")
        .arg(readAt.toString(QStringLiteral("HH:mm:ss")));
}

std::optional<QString> UploadProblemText(const PassFileResult& result,
                                         const UploadAllOptions& options) {
    if (!result.sent)
        return QStringLiteral("%1 was not uploaded: %2")
            .arg(result.path, NotSentReason(result.refusal, result.bodySize, result.freeBytes,
                                            result.unreadableReason));
    if (result.changedSince)
        return result.path + QLatin1Char(' ') + ChangedDuringUploadText(*result.changedSince);
    if (options.deleteAfterUpload && !result.confirmed)
        return QStringLiteral("%1 was sent but is left on disk: the card could not be shown to "
                              "hold it")
            .arg(result.path);
    return std::nullopt;
}
