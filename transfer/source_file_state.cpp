/*
 * Decides a source file's state from the delivery standing under its card name, then the automatic
 * upload's wait, then the journal's last entry for the path. The first test that holds wins: a
 * file on the card as it is counts as OnCard even while it waits, and a refusal hides an older
 * version still on the card.
 */
#include "transfer/source_file_state.h"

#include "common/errors.h"
#include "transfer/card_name_rule.h"
#include "transfer/journal_entries.h"
#include "transfer/upload_check.h"

#include <QFileInfo>

#include <utility>

namespace {

// Whether the card holds the file as it is on disk now. An upload that went
// out whole counts once the listing names it, acknowledged or not.
bool OnCardAsItIs(const JournalEntry& standing, const QString& path) {
    // Tested before the file is read, so that any other outcome costs no pass over the disk.
    if (standing.outcome != JournalOutcome::Proven && standing.outcome != JournalOutcome::Sent)
        return false;
    try {
        return SameVersion(standing, path,
                           SurveyCutFile(path, {.keepBody = false,
                                                .checkLines = false,
                                                .failingLinesWanted = 0,
                                                .hashBody = true}));
    } catch (const CommandError&) {
        return false; // not readable now: not known to be what the card has
    }
}

} // namespace

SourceFileStanding StateOf(const QString& path, const DeliveryJournal& journal,
                           const QList<CardEntry>& listing, const JournalController& controller,
                           std::optional<WaitingFor> waiting) {
    const Bytes cardName = CardNameOf(QFileInfo(path).fileName()).deviceName;
    SourceFileStanding result;
    auto standing = StandingOnCard(listing, journal, controller, cardName);
    // Another source's delivery moves to cardNameHeldBy and leaves `standing` empty, so that no
    // test below takes it for this file's own.
    if (standing && !journal.FromSource(*standing, path))
        result.cardNameHeldBy = std::exchange(standing, std::nullopt);
    if (standing && OnCardAsItIs(*standing, path)) {
        result.state = SourceFileState::OnCard;
        result.entry = standing;
    } else if (waiting) {
        result.state = SourceFileState::Waiting;
        // Empty when no delivery of this file stands on the card.
        result.entry = standing;
        result.waitingFor = waiting;
    } else if (auto last = journal.LastOfSource(controller, path);
               last && last->outcome == JournalOutcome::Refused) {
        result.state = SourceFileState::Refused;
        result.entry = last;
    } else if (standing) {
        result.state = SourceFileState::ChangedSince;
        result.entry = standing;
    } else {
        result.state = SourceFileState::NotOnCard;
        // Here `last` is empty or an entry other than a refusal.
        result.entry = last;
    }
    return result;
}
