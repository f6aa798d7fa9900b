#pragma once
// What katrel-cli says about a file of an upload that did not end as asked:
// not sent, and why; or sent but left on disk, because the card could not be
// shown to hold it.
#include "transfer/card_session.h"

#include <QString>

#include <optional>

std::optional<QString> UploadProblemText(const PassFileResult& result,
                                         const UploadAllOptions& options);
