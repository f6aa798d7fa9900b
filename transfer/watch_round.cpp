#include "transfer/watch_round.h"

#include "transfer/folder_look.h"
#include "transfer/source_folder.h"
#include "transfer/upload_check.h"

namespace {

// The card names of the files of the folder that went to the card, but for
// the file itself.
CardNamesTaken NamesOfSentFiles(const WatchedFiles& watch, const QString& folder,
                                const QString& name) {
    CardNamesTaken taken;
    for (const SeenFile& sent : watch.SentFiles())
        if (sent.name != name)
            taken.Take(CardNameOf(sent.name).deviceName, JoinSourcePath(folder, sent.name));
    return taken;
}

WatchEvent SkipEvent(const QString& path, const FileCheck& check) {
    WatchEvent event;
    event.outcome = WatchOutcome::Skipped;
    event.path = path;
    event.deviceName = check.name.deviceName;
    event.bodySize = check.bodySize;
    event.refusal = check.refusal;
    event.unreadableReason = check.unreadableReason;
    return event;
}

// Refuses the file, with the operator's message, when the card must not get
// it: a line the check rejects, no card name, or the card name of a file of
// the folder that went to the card. True when it was refused.
bool RefuseWithoutController(WatchedFiles& watch, const QString& folder, const SeenFile& file,
                             OperatorPort& console, const WatchReport& report,
                             const RefusalRecord& record) {
    const QString path = JoinSourcePath(folder, file.name);
    const FileCheck check =
        CheckPassFile(PassFile::At(path), NamesOfSentFiles(watch, folder, file.name), std::nullopt,
                      {.failingLinesWanted = 1, .hashBody = true});
    if (!check.refusal)
        return false;
    if (record)
        record(check);
    console.Tell(FileRefused{check});
    watch.MarkSkipped(file);
    report(SkipEvent(path, check));
    return true;
}

// Whether the file is as it was when it settled, and no writer keeps it to
// itself; if not, its settle time starts again. An entry that is no file
// at all is left to the check, which refuses it with its reason.
bool StillSettled(WatchedFiles& watch, const QString& folder, const SeenFile& file,
                  WatchedFiles::Clock::time_point now) {
    const QString path = JoinSourcePath(folder, file.name);
    if (StampOf(path) == file.stamp && !HeldByWriter(path))
        return true;
    watch.RestartSettle(file.name, now);
    return false;
}

WatchEvent EventOf(const PassFileResult& result, bool deleteAfter, const Bytes& deviceName) {
    WatchEvent event;
    event.path = result.path;
    event.deviceName = deviceName;
    event.bodySize = result.bodySize;
    event.refusal = result.refusal;
    event.freeBytes = result.freeBytes;
    event.unreadableReason = result.unreadableReason;
    event.changedSince = result.changedSince;
    event.cardNameHeldBy = result.cardNameHeldBy;
    if (!result.sent) {
        event.outcome = WatchOutcome::Skipped;
        return event;
    }
    if (!result.confirmed) {
        event.outcome = WatchOutcome::Sent;
        event.leftOnDisk = deleteAfter;
        return event;
    }
    event.outcome = result.leftFolder ? WatchOutcome::Deleted : WatchOutcome::Confirmed;
    event.leftOnDisk = deleteAfter && !result.leftFolder;
    return event;
}

// Told once, as a file refused for it; not again until it changes.
void FileCouldNotBeRead(WatchedFiles& watch, const SeenFile& file, const QString& path,
                        const Bytes& deviceName, const QString& reason, const WatchReport& report) {
    WatchEvent event;
    event.outcome = WatchOutcome::Skipped;
    event.path = path;
    event.deviceName = deviceName;
    event.refusal = RefusalKind::Unreadable;
    event.unreadableReason = reason;
    watch.MarkSkipped(file);
    report(event);
}

WatchEvent RetryEvent(const QString& path, const Bytes& deviceName, RetryCause cause) {
    WatchEvent event;
    event.outcome = WatchOutcome::Retry;
    event.path = path;
    event.deviceName = deviceName;
    event.retryCause = cause;
    return event;
}

// A file that went out, or began to, and failed on the link: sent again
// once the link is back, unless it keeps failing the same way, when the
// fault is taken for the file's and it waits until it changes.
void FileFailedOnLink(WatchedFiles& watch, const SeenFile& file, const QString& path,
                      const Bytes& deviceName, RetryCause cause, const WatchReport& report) {
    WatchEvent event = RetryEvent(path, deviceName, cause);
    const int failures = watch.MarkFailed(file, int(cause));
    if (failures >= FailuresBeforeGivingUp) {
        watch.MarkSkipped(file);
        event.outcome = WatchOutcome::Skipped;
        event.failures = failures;
    }
    report(event);
}

} // namespace

QList<SeenFile> CheckReadyFiles(WatchedFiles& watch, const QString& folder,
                                WatchedFiles::Clock::time_point now, OperatorPort& console,
                                const WatchReport& report, const RefusalRecord& record) {
    QList<SeenFile> left;
    for (const SeenFile& file : watch.Ready(now))
        if (StillSettled(watch, folder, file, now) &&
            !RefuseWithoutController(watch, folder, file, console, report, record))
            left.append(file);
    return left;
}

bool SendReadyFiles(WatchedFiles& watch, CardSession& session, LinkPort& link,
                    const QString& folder, const UploadAllOptions& options,
                    WatchedFiles::Clock::time_point now, OperatorPort& console,
                    const WatchReport& report, const RefusalRecord& record) {
    const bool deleteAfter = options.deleteAfterUpload;
    for (const SeenFile& file : watch.Ready(now)) {
        // Checked again: files of one round may take each other's card name.
        if (!StillSettled(watch, folder, file, now) ||
            RefuseWithoutController(watch, folder, file, console, report, record))
            continue;
        const QString path = JoinSourcePath(folder, file.name);
        const Bytes deviceName = CardNameOf(file.name).deviceName;
        // Each upload ends asking for the card's listing; the next waits for it.
        if (!link.Ready() && !link.WaitForListing())
            return false;
        if (!link.Up()) {
            // Refused before anything went out: no fault of the file's.
            report(RetryEvent(path, deviceName, RetryCause::LinkDown));
            return false;
        }
        if (session.HoldsVersionOf(path)) {
            watch.MarkSent(file);
            WatchEvent event;
            event.outcome = WatchOutcome::OnCard;
            event.path = path;
            event.deviceName = deviceName;
            report(event);
            continue;
        }
        // The look at the card took a moment, in which the controller may
        // have begun a listing of its own: the upload waits for it too.
        if (!link.Ready() && !link.WaitForListing())
            return false;
        QList<PassFileResult> results;
        try {
            results = session.UploadFiles({path}, options);
        } catch (const LinkFailure& failure) {
            FileFailedOnLink(watch, file, path, deviceName,
                             failure.Kind() == LinkFaultKind::NoAcknowledgement
                                 ? RetryCause::NoAcknowledgement
                                 : RetryCause::LinkDown,
                             report);
            return false;
        } catch (const CommandError& error) {
            // The file's own fault (its copy could not be read back): the
            // link is fine, and the next file goes.
            FileCouldNotBeRead(watch, file, path, deviceName, error.text(), report);
            continue;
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
