#include "transfer/watch_pass.h"

#include "transfer/source_folder.h"
#include "transfer/upload_check.h"
#include "transfer/watched_folder.h"

#include <QFileInfo>

namespace {

// The card names of the files that went to the card and are still in the
// folder, but for the one named.
QList<Bytes> NamesTakenBesides(const FolderWatch& watch, const QString& name) {
    QList<Bytes> taken;
    for (const SeenFile& sent : watch.SentFiles())
        if (sent.name != name)
            taken.append(CardNameOf(sent.name).deviceName);
    return taken;
}

WatchEvent EventOf(const PassFileResult& result, bool deleteAfter, const Bytes& deviceName) {
    WatchEvent event;
    event.path = result.path;
    event.deviceName = deviceName;
    event.bodySize = result.bodySize;
    event.refusal = result.refusal;
    event.freeBytes = result.freeBytes;
    if (!result.sent) {
        event.outcome = WatchOutcome::Skipped;
        return event;
    }
    if (!result.confirmed) {
        event.outcome = WatchOutcome::Sent;
        event.leftOnDisk = deleteAfter;
        return event;
    }
    event.outcome = WatchOutcome::Confirmed;
    if (deleteAfter) {
        // A read-only share keeps what the pass tried to remove.
        event.leftOnDisk = QFileInfo::exists(result.path);
        if (!event.leftOnDisk)
            event.outcome = WatchOutcome::Deleted;
    }
    return event;
}

WatchEvent RetryEvent(const QString& path, const Bytes& deviceName, RetryCause cause) {
    WatchEvent event;
    event.outcome = WatchOutcome::Retry;
    event.path = path;
    event.deviceName = deviceName;
    event.retryCause = cause;
    return event;
}

} // namespace

bool SendReadyFiles(FolderWatch& watch, CardSession& session, LinkPort& link, const QString& folder,
                    bool deleteAfter, FolderWatch::Clock::time_point now,
                    const WatchReport& report) {
    for (const SeenFile& file : watch.Ready(now)) {
        const QString path = JoinSourcePath(folder, file.name);
        if (StampOf(path) != file.stamp || !CanOpenForReading(path)) {
            watch.RestartSettle(file.name, now);
            continue;
        }
        const Bytes deviceName = CardNameOf(file.name).deviceName;
        if (EarlierSameName(NamesTakenBesides(watch, file.name), deviceName)) {
            watch.MarkSkipped(file);
            WatchEvent event;
            event.outcome = WatchOutcome::Skipped;
            event.path = path;
            event.deviceName = deviceName;
            event.refusal = RefusalKind::SameCardName;
            report(event);
            continue;
        }
        // Each upload ends asking for the card's listing; the next waits for it.
        if (!link.Ready() && !link.WaitForListing())
            return false;
        QList<PassFileResult> results;
        try {
            results = session.UploadFiles({path}, {.deleteAfterUpload = deleteAfter});
        } catch (const LinkLost&) {
            report(RetryEvent(path, deviceName, RetryCause::LinkDown));
            return false;
        } catch (const LinkFault&) {
            report(RetryEvent(path, deviceName, RetryCause::NoAcknowledgement));
            return false;
        } catch (const CommandError&) {
            // Refused before anything went out: the link was not up.
            report(RetryEvent(path, deviceName, RetryCause::LinkDown));
            return false;
        }
        const PassFileResult& result = results.first();
        if (!result.sent && !result.refusal) {
            // The link was not ready for it: a listing of the controller's own
            // still arriving.
            report(RetryEvent(path, deviceName, RetryCause::NotReady));
            return false;
        }
        const WatchEvent event = EventOf(result, deleteAfter, deviceName);
        if (event.outcome == WatchOutcome::Skipped)
            watch.MarkSkipped(file);
        else
            watch.MarkSent(file);
        report(event);
    }
    return true;
}
