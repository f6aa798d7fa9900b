#pragma once
// What katrel-cli says at the end of an upload about a file that did not end
// as asked and was not told during the pass: not sent, and why; or sent but
// left on disk, and why.
#include "transfer/file_outcome.h"
#include "transfer/upload_pass.h"

#include <QString>

#include <optional>

// The text of the problem, if any, and whether it counts against the
// command's exit status (a refusal told during the pass does, once).
struct UploadProblem {
    std::optional<QString> text; // none: told already, or nothing to tell
    bool failed = false;
};

UploadProblem UploadProblemOf(const FileOutcome& outcome, const UploadAllOptions& options);
