#pragma once
// What katrel-cli says at the end of an upload about each file that did not
// end as asked: not sent, and why; or sent but left on disk, and why. The
// pass's notices of those files are not printed as well (UploadConsole).
#include "cli/console_operator.h"
#include "transfer/file_outcome.h"
#include "transfer/upload_pass.h"

#include <QString>

#include <optional>

std::optional<QString> UploadProblemText(const FileOutcome& outcome,
                                         const UploadAllOptions& options);

// The console of katrel-cli's commands: every notice but those of a file's
// fate, which the report at the end tells once.
class UploadConsole : public ConsoleOperator {
  public:
    using ConsoleOperator::ConsoleOperator;
    void Tell(const TransferNotice& notice) override;
};
