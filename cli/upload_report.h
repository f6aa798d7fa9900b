#pragma once
// What katrel-cli says about a file of an upload that did not end as asked:
// not sent, and why; or sent but left on disk, because the card could not be
// shown to hold it.
#include "transfer/card_session.h"

#include <QString>

#include <cstdint>
#include <optional>

// Why a file was not sent: `refusal` none means the link failed it.
QString NotSentReason(std::optional<RefusalKind> refusal, int64_t bodySize,
                      std::optional<int64_t> freeBytes, const QString& unreadableReason);

// A file that was to leave the disk, kept because it changed during its upload.
QString ChangedDuringUploadText(const QDateTime& readAt);

std::optional<QString> UploadProblemText(const PassFileResult& result,
                                         const UploadAllOptions& options);
