#include "cli/upload_report.h"

#include "cli/transfer_texts.h"
#include "common/escaped_text.h"

UploadProblem UploadProblemOf(const FileOutcome& outcome, const UploadAllOptions& options) {
    const QString path = EscapedText(outcome.path);
    if (!outcome.Sent()) {
        if (outcome.told)
            return {.failed = true};
        return {.text = QStringLiteral("%1 was not uploaded: %2")
                            .arg(path, RefusalReason(outcome.check)),
                .failed = true};
    }
    if (!options.deleteAfterUpload)
        return {};
    switch (outcome.source) {
    case SourceFate::Removed:
    case SourceFate::LeftFolder:
        return {};
    case SourceFate::ChangedSinceRead:
        return {.failed = true}; // told during the pass
    case SourceFate::NotRemoved:
        return {.text = QStringLiteral("%1 is on the card but is left on disk: it could not be "
                                       "removed (%2)")
                            .arg(path, EscapedText(outcome.notRemovedReason)),
                .failed = true};
    case SourceFate::Kept:
        return {.failed = true}; // told during the pass: not shown to be on the card
    }
    return {};
}
