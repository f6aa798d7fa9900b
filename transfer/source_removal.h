#pragma once
// "Delete after": a source file leaves the disk only as the very version the
// card got. The file is taken out of other programs' reach first
// (common/held_file.h), looked at there and removed from there, so that a new
// version saved at any moment, before, during or after the look, stays on
// disk byte for byte.
#include "transfer/upload_body.h"

#include <QString>

enum class SourceRemoval {
    Removed,          // the version sent left the disk
    ChangedSinceRead, // the file there is not the version sent: it stays
    Gone,             // nothing stands at the path any more
    NotRemoved,       // the system refused: a read-only share, a file another program holds
};

struct SourceRemovalResult {
    SourceRemoval outcome = SourceRemoval::NotRemoved;
    QString reason{}; // NotRemoved: the system's reason
    // Where the file that stayed was kept when a newer one took its path
    // while it was looked at; empty when it is back under its own path.
    QString keptAs{};
};

// `read` is the survey the upload sent, with its body's hash.
SourceRemovalResult RemoveSourceAsRead(const QString& path, const CutFileSurvey& read);
