#include "transfer/source_removal.h"

#include "common/errors.h"
#include "common/held_file.h"

namespace {

// The same file on its disk, with the same size and time, and the same body.
bool IsVersionRead(const HeldFile& held, const CutFileSurvey& read) {
    try {
        const CutFileSurvey now =
            SurveyCutFile(held.Open(), {.checkLines = false, .hashBody = true});
        return now.Source == read.Source && now.BodySha256 == read.BodySha256;
    } catch (const CommandError&) {
        return false; // no longer a file that can be read
    }
}

} // namespace

SourceRemovalResult RemoveSourceAsRead(const QString& path, const CutFileSurvey& read) {
    HeldFile held(path);
    switch (held.State()) {
    case HeldFile::Taking::Gone:
        return {.outcome = SourceRemoval::Gone};
    case HeldFile::Taking::Refused:
        return {.outcome = SourceRemoval::NotRemoved, .reason = held.Reason()};
    case HeldFile::Taking::Held:
        break;
    }
    if (!IsVersionRead(held, read))
        return {.outcome = SourceRemoval::ChangedSinceRead, .keptAs = held.PutBack()};
    if (!held.Remove())
        return {.outcome = SourceRemoval::NotRemoved,
                .reason = held.Reason(),
                .keptAs = held.PutBack()};
    return {.outcome = SourceRemoval::Removed};
}
