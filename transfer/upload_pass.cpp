#include "transfer/upload_pass.h"

#include "common/errors.h"
#include "link/firmware.h"
#include "transfer/card_name_rule.h"
#include "transfer/journal_entries.h"
#include "transfer/source_removal.h"

#include <algorithm>

UploadPass::UploadPass(const PassParts& parts, const UploadAllOptions& options)
    : parts_(parts), options_(options) {}

QList<FileOutcome> UploadPass::Run(qsizetype count, const FileAt& fileAt) {
    LinkPort& link = parts_.link;
    parts_.record.Refresh();
    acknowledged_ = link.Report().firmware.Acknowledges();
    if (options_.deleteBeforeUpload) {
        QList<PassFile> files;
        for (qsizetype turn = 0; turn < count; ++turn)
            files.append(fileAt(turn));
        if (EmptiesCardFirst(files))
            EmptyCard();
    }
    // The figure that follows the last listing, where one is still on its way.
    if (acknowledged_)
        link.WaitForFreeSpace();
    spaceFigure_ = link.Report().freeBytes;
    if (options_.deleteAfterUpload && !acknowledged_)
        namesBefore_ = CardNamesNow();

    QList<FileOutcome> outcomes;
    for (qsizetype turn = 0; turn < count; ++turn)
        outcomes.append(UploadFile(fileAt(turn)));

    const bool listed = options_.deleteAfterUpload && ConfirmByListing(outcomes);
    for (FileOutcome& outcome : outcomes)
        RemoveSource(outcome);
    parts_.window.SourceFilesChanged();
    if (!listed)
        link.RequestListing();
    return outcomes;
}

bool UploadPass::EmptiesCardFirst(const QList<PassFile>& files) {
    const QList<FileCheck> checks = CheckPassFiles(files, std::nullopt, 1);
    FilesWillNotGo refused;
    for (const FileCheck& check : checks)
        if (check.refusal) {
            refused.files.append({check});
            toldBeforeEmptying_.append(check.file.Path());
        }
    refused.cardLeftAsIs = refused.files.size() == checks.size();
    if (!refused.files.isEmpty())
        parts_.window.Tell(refused);
    return !refused.cardLeftAsIs;
}

void UploadPass::EmptyCard() {
    // A delete that did not go out leaves its file on the card; the listing
    // read afresh shows it, and the card-name rule still keeps it.
    parts_.eraser.DeleteEvery(QStringLiteral("before"));
    parts_.link.RequestListing();
    parts_.link.WaitForListing();
}

Durability UploadPass::ProofDurability() const {
    // The source leaves the disk on the proof: a power cut must not take
    // the proof and leave the cut list on neither the disk nor the journal.
    return options_.deleteAfterUpload ? Durability::OutlivesPowerCut : Durability::OutlivesProgram;
}

std::optional<int64_t> UploadPass::SpaceLeft() const {
    const std::optional<int64_t> reported = parts_.link.Report().freeBytes;
    if (!spaceFigure_)
        return reported;
    // A figure reported during the pass may or may not count what it sent.
    const int64_t left = *spaceFigure_ - sentBytes_;
    return reported ? std::min(left, *reported) : left;
}

void UploadPass::KeepHeldCardFile(FileCheck& check) const {
    const DeliveryJournal* journal = parts_.record.Journal();
    if (!journal || options_.replaceCardFiles)
        return;
    const auto held =
        HeldAgainst(check.file.Path(), check.name.deviceName, parts_.link.Listing().entries,
                    *journal, parts_.record.Controller(), parts_.record.UnknownCardFiles());
    if (!held)
        return;
    check.refusal = RefusalKind::CardNameHeld;
    check.cardNameHeldBy = held->sentFrom;
}

bool UploadPass::OnCardByJournal(const FileCheck& check) const {
    const DeliveryJournal* journal = parts_.record.Journal();
    if (!journal || !options_.deleteAfterUpload)
        return false;
    const auto standing = StandingOnCard(parts_.link.Listing().entries, *journal,
                                         parts_.record.Controller(), check.name.deviceName);
    return standing && ProvesVersion(*standing, check.file.Path(), check.read);
}

void UploadPass::RemoveSource(FileOutcome& outcome) {
    if (!options_.deleteAfterUpload || !outcome.Sent())
        return;
    OperatorPort& window = parts_.window;
    const FileCheck& check = outcome.check;
    if (!outcome.OnCard()) {
        window.Tell(FileUnconfirmed{check.file.shown});
        return;
    }
    const QString path = check.file.Path();
    const SourceRemovalResult removal = RemoveSourceAsRead(path, check.read);
    switch (removal.outcome) {
    case SourceRemoval::Removed:
        outcome.source = SourceFate::Removed;
        parts_.record.Record(CutListEntry(path, check.name.deviceName, check.read,
                                          JournalOutcome::SourceRemoved, {}));
        return;
    case SourceRemoval::Gone:
        outcome.source = SourceFate::LeftFolder; // someone else took it away meanwhile
        return;
    case SourceRemoval::ChangedSinceRead:
        // A newer version saved during the upload (written aside and renamed
        // over, or rewritten in place) has not been sent: it stays.
        outcome.source = SourceFate::ChangedSinceRead;
        window.Tell(FileChangedDuringUpload{check.file.shown, check.read.ReadAt});
        return;
    case SourceRemoval::NotRemoved: // read-only, or a file another program holds
        // Told and recorded: the next pass finds it on the card by the journal.
        outcome.source = SourceFate::NotRemoved;
        outcome.notRemovedReason = removal.reason;
        parts_.record.Record(CutListEntry(path, check.name.deviceName, check.read,
                                          JournalOutcome::SourceKept, removal.reason));
        window.Tell(FileNotRemoved{check.file.shown, removal.reason});
        return;
    }
}

void UploadPass::Refuse(FileOutcome& outcome) {
    const FileCheck& check = outcome.check;
    parts_.record.Record(CutListEntry(check.file.Path(), check.name.deviceName, check.read,
                                      JournalOutcome::Refused, RefusalCode(*check.refusal)));
    // Too large for the card: the pass goes on with the next file, and the
    // front end's report names it. One told before the card was emptied is
    // not told again.
    if (check.refusal != RefusalKind::NoSpace && !toldBeforeEmptying_.contains(check.file.Path()))
        parts_.window.Tell(FileRefused{check});
}

FileOutcome UploadPass::UploadFile(const PassFile& file) {
    LinkPort& link = parts_.link;
    OperatorPort& window = parts_.window;
    if (!link.Up())
        throw LinkFailure({.kind = LinkFaultKind::LinkLost});
    // A close asked for meanwhile sends nothing more.
    GiveOperatorTurn(window);
    FileOutcome outcome{.path = file.shown, .check = {.file = file}};
    if (!link.Ready() || file.folder.isEmpty()) {
        window.EndProgress();
        return outcome;
    }
    // Read once, whole: the header announces what was read, and exactly that follows it.
    const CardSpace space{.firmware = link.Report().firmware, .freeBytes = SpaceLeft()};
    outcome.check = CheckPassFile(file, passNames_, space, {.keepBody = true});
    FileCheck& check = outcome.check;
    if (!check.refusal)
        KeepHeldCardFile(check);
    if (check.refusal != RefusalKind::NoCardName && check.refusal != RefusalKind::SameCardName)
        passNames_.Take(check.name.deviceName, file.shown);
    if (check.refusal) {
        Refuse(outcome);
        window.EndProgress();
        check.read.Body.reset();
        return outcome;
    }
    if (OnCardByJournal(check)) {
        outcome.delivery = Delivery::OnCard;
        window.EndProgress();
        check.read.Body.reset();
        return outcome;
    }
    if (check.name.renamedFrom)
        window.Tell(FileRenamed{file.shown, check.name});

    // Recorded before the header goes out: a program killed during the
    // upload leaves the attempt, which holds the card file for this cut list.
    const JournalAttempt attempt = parts_.record.BeginUpload(
        CutListEntry(file.Path(), check.name.deviceName, check.read, JournalOutcome::Attempt, {}),
        check.read.Body ? check.read.Body->MemoryBytes() : Bytes());
    const auto failed = [&](const QString& detail) {
        parts_.record.Complete(attempt, JournalOutcome::Failed, detail);
    };
    const uint64_t connection = link.ConnectionCount();
    try {
        parts_.sender.SendCutList(check.name.deviceName, check.read, file.name);
    } catch (const LinkFailure& failure) {
        failed(FailureCode(failure.Kind()));
        throw;
    } catch (const TransferCancelled&) {
        failed(QStringLiteral("cancelled"));
        throw;
    } catch (const CommandError&) {
        failed(RefusalCode(RefusalKind::Unreadable));
        throw;
    }
    window.EndProgress();
    check.read.Body.reset(); // memory, or the temporary copy, goes now
    outcome.delivery = RecordDelivery(attempt, connection);
    if (outcome.Sent())
        sentBytes_ += check.bodySize;
    return outcome;
}

Delivery UploadPass::RecordDelivery(const JournalAttempt& attempt, uint64_t connection) {
    const LinkPort& link = parts_.link;
    // Unacknowledged bytes count only if the link held to the end.
    const bool whole = acknowledged_ || (link.Up() && link.ConnectionCount() == connection);
    const JournalOutcome what = !whole          ? JournalOutcome::Failed
                                : acknowledged_ ? JournalOutcome::Proven
                                                : JournalOutcome::Sent;
    const QString detail = !whole          ? FailureCode(LinkFaultKind::LinkLost)
                           : acknowledged_ ? QStringLiteral("acknowledged")
                                           : QString();
    parts_.record.Complete(attempt, what, detail, ProofDurability());
    return !whole ? Delivery::NotSent : acknowledged_ ? Delivery::OnCard : Delivery::Sent;
}

std::optional<QList<Bytes>> UploadPass::CardNamesNow() {
    if (!parts_.link.Ready())
        return std::nullopt; // a listing still arriving
    QList<Bytes> names;
    for (const CardEntry& entry : parts_.link.Listing().entries)
        names.append(Trim(entry.name));
    return names;
}

bool UploadPass::ConfirmByListing(QList<FileOutcome>& outcomes) {
    const bool anyToConfirm = std::any_of(outcomes.begin(), outcomes.end(), [](const auto& o) {
        return o.delivery == Delivery::Sent;
    });
    if (!anyToConfirm)
        return false;
    LinkPort& link = parts_.link;
    link.RequestListing();
    if (!link.WaitForListing() || !namesBefore_)
        return true; // unknown: every file stays
    const QList<CardEntry> entries = link.Listing().entries;
    for (FileOutcome& outcome : outcomes) {
        // Yesterday's file of the same name would stand for it.
        const Bytes listedAs = outcome.CardName();
        if (outcome.delivery != Delivery::Sent || namesBefore_->contains(listedAs))
            continue;
        if (!CardHolds(entries, listedAs))
            continue;
        outcome.delivery = Delivery::OnCard;
        const FileCheck& check = outcome.check;
        parts_.record.Record(CutListEntry(check.file.Path(), check.name.deviceName, check.read,
                                          JournalOutcome::Proven, QStringLiteral("listing")),
                             ProofDurability());
    }
    return true;
}
