#include "transfer/card_session.h"

#include "transfer/card_name_rule.h"
#include "transfer/firmware_gate.h"
#include "transfer/journal_entries.h"
#include "transfer/source_folder.h"
#include "transfer/transfer_scope.h"
#include "transfer/upload_body.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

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
    : link_(link), window_(window), record_(link, window, journaling), sender_(link, window),
      eraser_(link, window, record_) {}

void CardSession::SetAddress(const QString& host, int32_t port) {
    record_.SetAddress(host, port);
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
    sender_.Forget();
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
        if (sender_.MidBody())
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

void CardSession::DeleteListedFile(int index) {
    RunTransfer([&] {
        RequireUploadFirmware();
        const QList<CardEntry> entries = link_.Listing().entries;
        if (index < 0 || index >= entries.size())
            return;
        eraser_.Delete(entries[index].name, QStringLiteral("one")); // not while a listing arrives
        link_.RequestListing();
    });
}

void CardSession::DeleteAllFiles() {
    RunTransfer([&] {
        RequireUploadFirmware();
        eraser_.DeleteEvery(QStringLiteral("all"));
        link_.RequestListing();
    });
}

void CardSession::RefreshCardList() {
    RunTransfer([&] { link_.RequestListing(); });
}

// Uploads

QList<FileOutcome> CardSession::RunPass(qsizetype count, const UploadPass::FileAt& fileAt,
                                        const UploadAllOptions& options) {
    UploadPass pass({link_, window_, record_, sender_, eraser_}, options);
    return pass.Run(count, fileAt);
}

void CardSession::UploadListedFile(const QString& sourceFolder,
                                   const std::optional<QString>& listedName) {
    RunTransfer([&] {
        RequireUploadFirmware();
        if (!listedName) {
            link_.RequestListing();
            return;
        }
        RunPass(1, [&](qsizetype) { return PassFile{sourceFolder, *listedName, *listedName}; }, {});
    });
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
        RunPass(
            names.size(),
            [&](qsizetype turn) {
                return PassFile{sourceFolder(), names[turn], names[turn]};
            },
            options);
    });
}

QList<FileOutcome> CardSession::UploadFiles(const QStringList& paths,
                                            const UploadAllOptions& options) {
    QList<FileOutcome> outcomes;
    RunTransfer([&] {
        if (paths.isEmpty())
            return;
        RequireUploadFirmware();
        outcomes = RunPass(
            paths.size(), [&](qsizetype turn) { return PassFile::At(paths[turn]); }, options);
    });
    return outcomes;
}

bool CardSession::HoldsVersionOf(const QString& path) {
    const DeliveryJournal* journal = record_.Journal();
    if (!journal)
        return false;
    record_.Refresh();
    const auto standing = StandingOnCard(link_.Listing().entries, *journal, record_.Controller(),
                                         CardNameOf(PassFile::At(path).name).deviceName);
    if (!standing || standing->outcome != JournalOutcome::Proven ||
        !journal->FromSource(*standing, path))
        return false;
    try {
        return ProvesVersion(*standing, path,
                             SurveyCutFile(path, {.checkLines = false, .hashBody = true}));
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
        sender_.SendLabel(label, path);
        window_.EndProgress();
    });
}
