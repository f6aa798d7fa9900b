#include "cli/upload_report.h"

namespace {

QString RefusalReason(const PassFileResult& result) {
    if (!result.refusal)
        return QStringLiteral("it did not reach the controller whole");
    switch (*result.refusal) {
    case RefusalKind::NoSpace:
        return QStringLiteral("the card has %1 bytes free, the file takes %2")
            .arg(result.freeBytes.value_or(0))
            .arg(result.bodySize);
    case RefusalKind::NoCardName:
        return QStringLiteral("its name has no character the card takes");
    case RefusalKind::SameCardName:
        return QStringLiteral("another file of the upload has its card name");
    case RefusalKind::LineCheck:
        return QStringLiteral("a line fails the line check");
    case RefusalKind::Unreadable:
        return QStringLiteral("it could not be read");
    }
    return {};
}

} // namespace

std::optional<QString> UploadProblemText(const PassFileResult& result,
                                         const UploadAllOptions& options) {
    if (!result.sent)
        return QStringLiteral("%1 was not uploaded: %2").arg(result.path, RefusalReason(result));
    if (options.deleteAfterUpload && !result.confirmed)
        return QStringLiteral("%1 was sent but is left on disk: the card could not be shown to "
                              "hold it")
            .arg(result.path);
    return std::nullopt;
}
