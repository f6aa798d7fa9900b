#include "transfer/card_session.h"

#include "common/percent.h"
#include "link/firmware.h"
#include "link/protocol.h"
#include "transfer/card_name_rule.h"
#include "transfer/firmware_gate.h"
#include "transfer/journal_entries.h"
#include "transfer/source_folder.h"
#include "transfer/source_removal.h"
#include "transfer/transfer_scope.h"
#include "transfer/upload_body.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <chrono>

namespace {

// A cut line goes out in one send.
static_assert(MaxBodySend > MaxCutLineLength + 2);

// Upload all empties the card only for a folder that is there and holds a
// cut list to put in place of what it deletes.
void RequireCutLists(const QString& folder) {
    if (!QDir(folder).exists())
        throw TransferRefused(TransferRefusal::SourceFolderMissing, folder);
    const QStringList entries = FolderCutLists(folder);
    const bool anyFile = std::any_of(entries.begin(), entries.end(), [&](const QString& name) {
        return QFileInfo(JoinSourcePath(folder, name)).isFile();
    });
    if (!anyFile)
        throw TransferRefused(TransferRefusal::NoCutListInSourceFolder, folder);
}

} // namespace

CardSession::CardSession(LinkPort& link, OperatorPort& window, const CardJournaling& journaling)
    : link_(link), window_(window), journaling_(journaling) {}

void CardSession::SetAddress(const QString& host, int32_t port) {
    host_ = host;
    port_ = port;
}

JournalController CardSession::Controller() const {
    return {.host = host_, .port = port_, .serial = link_.Report().serial};
}

void CardSession::Record(JournalEntry entry) {
    if (!journaling_.journal)
        return;
    entry.controller = Controller();
    if (const auto failure = journaling_.journal->Record(std::move(entry)))
        window_.Tell(JournalNotWritten{*failure});
}

void CardSession::RefreshJournal() {
    if (journaling_.journal)
        journaling_.journal->Refresh();
}

// One transfer at a time, on a link that is up. A transfer the link failed
// in the middle of is abandoned. A connection still up is opened afresh, so
// that the controller does not read the next command as the rest of a file;
// one that went down is the reconnect schedule's.
template <class Body> void CardSession::RunTransfer(Body&& body) {
    owner_.Check();
    TransferScope scope(busy_);
    if (scope.Refused())
        return;
    midBody_ = false;
    RequireLink();
    try {
        body();
    } catch (const TransferCancelled&) {
        throw; // the window is closing, and the link with it
    } catch (const LinkFailure& failure) {
        window_.EndProgress();
        // Without an acknowledgement the connection is still up; one that
        // went down is the reader's to connect afresh on its schedule.
        if (failure.Kind() == LinkFaultKind::NoAcknowledgement)
            link_.Reconnect();
        throw;
    } catch (...) {
        if (midBody_)
            link_.Reconnect();
        throw;
    }
}

void CardSession::RequireLink() const {
    if (!link_.Up())
        throw LinkFailure({.kind = LinkFaultKind::LinkLost});
}

void CardSession::RequireUploadFirmware() const {
    RequireFirmware(link_.Report().firmware, FirmwareFeature::UploadsAndDeletions);
}

// Card list

bool CardSession::DeleteCardFile(const Bytes& name, const QString& why) {
    if (!link_.Ready())
        return false;
    link_.SendAwaitingAck(Protocol::DeleteCommand(name));
    JournalEntry deleted;
    deleted.cardName = Trim(name);
    deleted.outcome = JournalOutcome::CardFileDeleted;
    deleted.detail = why;
    Record(deleted);
    return true;
}

void CardSession::DeleteEveryCardFile(const QString& why) {
    // The listing as it is before the first delete.
    for (const CardEntry& entry : link_.Listing().entries)
        DeleteCardFile(entry.name, why);
}

void CardSession::DeleteListedFile(int index) {
    RunTransfer([&] {
        RequireUploadFirmware();
        const QList<CardEntry> entries = link_.Listing().entries;
        if (index < 0 || index >= entries.size())
            return;
        DeleteCardFile(entries[index].name); // not sent while a listing arrives
        link_.RequestListing();
    });
}

void CardSession::DeleteAllFiles() {
    RunTransfer([&] {
        RequireUploadFirmware();
        DeleteEveryCardFile(QStringLiteral("all"));
        link_.RequestListing();
    });
}

void CardSession::RefreshCardList() {
    RunTransfer([&] { link_.RequestListing(); });
}

// Uploads

void CardSession::SendUploadLines(const BodyBytes& body, const QString& progressName,
                                  int64_t bodySize, bool paced) {
    const std::unique_ptr<UploadBodyPieces> pieces = body.Pieces();
    int64_t shownPercent = -1;
    auto nextEventPass = std::chrono::steady_clock::now();
    link_.SendBody(*pieces, paced, [&](int64_t sent) {
        // A new share on the screen and a pass of the event loop cost more
        // than sending a short line: the window shows the progress and
        // handles its messages every few milliseconds, which keeps it just as
        // responsive for the operator. The whole file's share is shown as
        // soon as the last line is out; its messages wait for the next pass,
        // or for the end of the upload.
        const auto now = std::chrono::steady_clock::now();
        const bool passDue = now >= nextEventPass;
        if (!passDue && sent < bodySize)
            return;
        const int64_t percent = UploadPercent(sent, bodySize);
        if (percent != shownPercent) {
            shownPercent = percent;
            window_.ShowProgress({progressName, sent, bodySize});
        }
        if (!passDue)
            return;
        window_.HandleEvents();
        if (window_.CloseRequested())
            throw TransferCancelled();
        nextEventPass = now + ProgressInterval;
    });
    midBody_ = false;
}

CardSpace CardSession::CurrentCardSpace() const {
    const ControllerReport report = link_.Report();
    return {.firmware = report.firmware, .freeBytes = report.freeBytes};
}

void CardSession::TellRefusal(const FileCheck& check) {
    if (check.refusal == RefusalKind::NoSpace)
        return; // skipped without a word
    // Files with no card name would all land on the card under one empty
    // name; the second of two with one name would overwrite the first.
    window_.Tell(FileRefused{check});
}

void CardSession::KeepHeldCardFile(FileCheck& check) const {
    if (!journaling_.journal)
        return;
    const auto held = HeldAgainst(check.file.name, check.name.deviceName, link_.Listing().entries,
                                  *journaling_.journal, Controller(), journaling_.unknownCardFiles);
    if (!held)
        return;
    check.refusal = RefusalKind::CardNameHeld;
    check.cardNameHeldBy = held->sentFrom;
}

void CardSession::SendCutList(const FileCheck& check, const QString& progressName) {
    // The header of an empty file is acknowledged once; that of a file with
    // lines is not, each of its lines is.
    const Bytes header = Protocol::CutUploadHeader(check.name.deviceName, check.bodySize);
    if (check.bodySize == 0) {
        link_.SendAwaitingAck(header);
        return;
    }
    link_.Send(header);
    midBody_ = true;
    SendUploadLines(*check.read.Body, progressName, check.bodySize, /*paced=*/true);
}

CardSession::UploadOutcome CardSession::UploadFile(const PassFile& file, CardNamesTaken& passNames,
                                                   bool replaceCardFiles) {
    RequireLink();
    if (!link_.Ready() || file.folder.isEmpty()) {
        window_.EndProgress();
        return {};
    }
    // Read once, whole: the header announces what was read, and exactly that follows it.
    FileCheck check = CheckPassFile(file, passNames, CurrentCardSpace(), {.keepBody = true});
    if (!check.refusal && !replaceCardFiles)
        KeepHeldCardFile(check);
    const bool takesName =
        check.refusal != RefusalKind::NoCardName && check.refusal != RefusalKind::SameCardName;
    if (takesName)
        passNames.Take(check.name.deviceName, file.shown);
    UploadOutcome outcome{.deviceName = check.name.deviceName,
                          .refusal = check.refusal,
                          .bodySize = check.bodySize,
                          .freeBytes = check.tooLargeFor,
                          .unreadableReason = check.unreadableReason,
                          .cardNameHeldBy = check.cardNameHeldBy};
    const auto entry = [&](JournalOutcome what, const QString& detail) {
        return CutListEntry(file.Path(), check.name.deviceName, check.read, what, detail);
    };
    if (check.refusal) {
        Record(entry(JournalOutcome::Refused, RefusalCode(*check.refusal)));
        TellRefusal(check);
        window_.EndProgress();
        return outcome;
    }
    if (check.name.renamedFrom)
        window_.Tell(FileRenamed{file.shown, check.name});

    try {
        SendCutList(check, file.name);
    } catch (const LinkFailure& failure) {
        Record(entry(JournalOutcome::Failed, FailureCode(failure.Kind())));
        throw;
    } catch (const TransferCancelled&) {
        Record(entry(JournalOutcome::Failed, QStringLiteral("cancelled")));
        throw;
    } catch (const CommandError&) {
        Record(entry(JournalOutcome::Failed, RefusalCode(RefusalKind::Unreadable)));
        throw;
    }
    window_.EndProgress();
    outcome.sent = true;
    outcome.read = std::move(check.read);
    outcome.read.Body.reset(); // memory, or the temporary copy, goes now
    return outcome;
}

void CardSession::UploadListedFile(const QString& sourceFolder,
                                   const std::optional<QString>& listedName) {
    RunTransfer([&] {
        RequireUploadFirmware();
        if (listedName) {
            RefreshJournal();
            CardNamesTaken alone;
            const PassFile file{sourceFolder, *listedName, *listedName};
            const uint64_t connection = link_.ConnectionCount();
            const UploadOutcome outcome = UploadFile(file, alone, /*replaceCardFiles=*/false);
            if (outcome.sent)
                RecordDelivery(file, outcome, connection);
        }
        link_.RequestListing();
    });
}

bool CardSession::AnyFileWillGo(const QList<PassFile>& files) {
    const QList<FileCheck> checks = CheckPassFiles(files, CurrentCardSpace(), 1);
    FilesWillNotGo refused;
    for (const FileCheck& check : checks)
        if (check.refusal)
            refused.files.append({check});
    refused.cardLeftAsIs = refused.files.size() == checks.size();
    if (!refused.files.isEmpty())
        window_.Tell(refused);
    return !refused.cardLeftAsIs;
}

std::optional<QList<Bytes>> CardSession::CardNamesBeforePass(bool emptied) {
    if (emptied) {
        link_.RequestListing();
        if (!link_.WaitForListing())
            return std::nullopt;
    }
    if (!link_.Ready())
        return std::nullopt; // a listing still arriving
    QList<Bytes> names;
    for (const CardEntry& entry : link_.Listing().entries)
        names.append(Trim(entry.name));
    return names;
}

void CardSession::ConfirmByListing(QList<SentFile>& files,
                                   const std::optional<QList<Bytes>>& namesBefore) {
    link_.RequestListing();
    if (!link_.WaitForListing() || !namesBefore)
        return; // unknown: every file stays
    const QList<CardEntry> entries = link_.Listing().entries;
    for (SentFile& file : files) {
        // Yesterday's file of the same name would stand for it.
        const Bytes listedAs = ListedCardName(file.deviceName);
        if (file.onCard || namesBefore->contains(listedAs))
            continue;
        file.onCard = std::any_of(entries.begin(), entries.end(), [&](const CardEntry& entry) {
            return Trim(entry.name) == listedAs;
        });
        if (file.onCard)
            Record(CutListEntry(file.file.Path(), file.deviceName, file.read,
                                JournalOutcome::Proven, QStringLiteral("listing")));
    }
}

void CardSession::RemoveSentFile(const SentFile& file, PassFileResult& result) {
    const QString path = file.file.Path();
    // A newer version saved during the upload (written aside and renamed
    // over, or rewritten in place) has not been sent: it stays.
    const SourceRemovalResult removal = RemoveSourceAsRead(path, file.read);
    switch (removal.outcome) {
    case SourceRemoval::Removed:
        Record(CutListEntry(path, file.deviceName, file.read, JournalOutcome::SourceRemoved, {}));
        result.leftFolder = true;
        break;
    case SourceRemoval::Gone:
        result.leftFolder = true; // someone else took it away meanwhile
        break;
    case SourceRemoval::ChangedSinceRead:
        result.changedSince = file.read.ReadAt;
        window_.Tell(FileChangedDuringUpload{file.file.shown, file.read.ReadAt});
        break;
    case SourceRemoval::NotRemoved: // a read-only share, a file another program holds
        result.notRemovedReason = removal.reason;
        break;
    }
}

template <class FileAt> bool CardSession::EmptyCardForPass(qsizetype count, FileAt& fileAt) {
    QList<PassFile> files;
    for (qsizetype turn = 0; turn < count; ++turn)
        files.append(fileAt(turn));
    if (!AnyFileWillGo(files))
        return false;
    DeleteEveryCardFile(QStringLiteral("before"));
    return true;
}

bool CardSession::RecordDelivery(const PassFile& file, const UploadOutcome& outcome,
                                 uint64_t connection) {
    const bool acknowledged = link_.Report().firmware.Acknowledges();
    // Unacknowledged bytes count only if the link held to the end.
    const bool whole = acknowledged || (link_.Up() && link_.ConnectionCount() == connection);
    const JournalOutcome what = !whole         ? JournalOutcome::Failed
                                : acknowledged ? JournalOutcome::Proven
                                               : JournalOutcome::Sent;
    const QString detail = !whole         ? FailureCode(LinkFaultKind::LinkLost)
                           : acknowledged ? QStringLiteral("acknowledged")
                                          : QString();
    Record(CutListEntry(file.Path(), outcome.deviceName, outcome.read, what, detail));
    return whole;
}

template <class FileAt>
QList<PassFileResult> CardSession::SendPassFiles(qsizetype count, FileAt& fileAt, bool acknowledged,
                                                 bool replaceCardFiles, QList<SentFile>& sent) {
    QList<PassFileResult> results;
    CardNamesTaken passNames;
    for (qsizetype turn = 0; turn < count; ++turn) {
        const PassFile file = fileAt(turn);
        const uint64_t connection = link_.ConnectionCount();
        const UploadOutcome outcome = UploadFile(file, passNames, replaceCardFiles);
        results.append({.path = file.Path(),
                        .refusal = outcome.refusal,
                        .bodySize = outcome.bodySize,
                        .freeBytes = outcome.freeBytes,
                        .unreadableReason = outcome.unreadableReason,
                        .cardName = ListedCardName(outcome.deviceName),
                        .cardNameHeldBy = outcome.cardNameHeldBy});
        if (outcome.sent && RecordDelivery(file, outcome, connection))
            sent.append({file, turn, outcome.deviceName, acknowledged, outcome.read});
    }
    return results;
}

void CardSession::RecordSentFiles(const QList<SentFile>& sent, bool removeFromDisk,
                                  QList<PassFileResult>& results) {
    // Only what reached the card leaves the disk: skipped, rejected and
    // new files stay where they are.
    for (const SentFile& file : sent) {
        PassFileResult& result = results[file.turn];
        result.sent = true;
        result.confirmed = file.onCard;
        if (!removeFromDisk)
            continue;
        if (file.onCard)
            RemoveSentFile(file, result);
        else
            window_.Tell(FileUnconfirmed{file.file.shown});
    }
}

template <class FileAt>
QList<PassFileResult> CardSession::UploadPass(qsizetype count, FileAt&& fileAt,
                                              const UploadAllOptions& options) {
    RefreshJournal();
    const bool acknowledged = link_.Report().firmware.Acknowledges();
    const bool emptied = options.deleteBeforeUpload && EmptyCardForPass(count, fileAt);
    std::optional<QList<Bytes>> namesBefore;
    if (options.deleteAfterUpload && !acknowledged)
        namesBefore = CardNamesBeforePass(emptied);
    QList<SentFile> sent;
    // A card emptied for the pass holds nothing that a file could replace.
    QList<PassFileResult> results =
        SendPassFiles(count, fileAt, acknowledged, options.replaceCardFiles || emptied, sent);
    const bool confirmByListing =
        options.deleteAfterUpload &&
        std::any_of(sent.begin(), sent.end(), [](const SentFile& f) { return !f.onCard; });
    if (confirmByListing)
        ConfirmByListing(sent, namesBefore);
    RecordSentFiles(sent, options.deleteAfterUpload, results);
    window_.SourceFilesChanged();
    if (!confirmByListing)
        link_.RequestListing();
    return results;
}

void CardSession::UploadAll(const std::function<QString()>& sourceFolder,
                            const UploadAllOptions& options) {
    RunTransfer([&] {
        RequireUploadFirmware();
        const QString folder = sourceFolder();
        // Without a source folder there is nothing to upload, so the card is
        // not emptied for it either.
        if (folder.isEmpty())
            return;
        if (options.deleteBeforeUpload)
            RequireCutLists(folder);
        const QStringList names = FolderCutLists(folder);
        // Each file is read from the source folder as it is when its turn
        // comes: the operator may choose another folder while the pass
        // handles its messages.
        const auto fileAt = [&](qsizetype turn) {
            return PassFile{sourceFolder(), names[turn], names[turn]};
        };
        UploadPass(names.size(), fileAt, options);
    });
}

QList<PassFileResult> CardSession::UploadFiles(const QStringList& paths,
                                               const UploadAllOptions& options) {
    QList<PassFileResult> results;
    RunTransfer([&] {
        if (paths.isEmpty())
            return;
        RequireUploadFirmware();
        const auto fileAt = [&](qsizetype turn) { return PassFile::At(paths[turn]); };
        results = UploadPass(paths.size(), fileAt, options);
        for (qsizetype turn = 0; turn < paths.size(); ++turn)
            results[turn].path = paths[turn];
    });
    return results;
}

bool CardSession::HoldsVersionOf(const QString& path) {
    if (!journaling_.journal)
        return false;
    RefreshJournal();
    const Bytes cardName = ListedCardName(CardNameOf(PassFile::At(path).name).deviceName);
    if (!CardHolds(link_.Listing().entries, cardName))
        return false;
    const auto standing = journaling_.journal->Standing(Controller(), cardName);
    if (!standing || standing->outcome != JournalOutcome::Proven ||
        !SameSource(standing->source, path))
        return false;
    try {
        const CutFileSurvey now = SurveyCutFile(path, {.checkLines = false, .hashBody = true});
        return now.BodySize == standing->bytes && now.BodySha256.toHex() == standing->sha256 &&
               ModifiedTime(now.Source) == standing->sourceModified;
    } catch (const CommandError&) {
        return false; // the pass tells why it cannot be read
    }
}

void CardSession::UploadLabel(const QString& path) {
    RunTransfer([&] {
        if (!link_.Ready()) {
            window_.EndProgress();
            return;
        }
        // The file is read first: one that cannot be is told as such.
        const CutFileSurvey label = SurveyCutFile(path, {.keepBody = true, .checkLines = false});
        RequireFirmware(link_.Report().firmware, FirmwareFeature::Label);
        link_.Send(Protocol::LabelUploadHeader(label.BodySize));
        midBody_ = true;
        SendUploadLines(*label.Body, path, label.BodySize, /*paced=*/false);
        window_.EndProgress();
    });
}
