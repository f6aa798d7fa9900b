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

// The event of a file that went nowhere, as far as its check knows it.
WatchEvent FileEvent(WatchOutcome outcome, const QString& path, const FileCheck& check) {
    return {.outcome = outcome, .file = {.path = path, .check = check}};
}

// A file known only by its name: its card name is all there is to say of it.
WatchEvent NamedEvent(WatchOutcome outcome, const QString& path) {
    FileCheck check{.file = PassFile::At(path), .name = CardNameOf(PassFile::At(path).name)};
    return FileEvent(outcome, path, check);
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
    report(FileEvent(WatchOutcome::Skipped, path, check));
    return true;
}

// Whether the file is as it was when it settled, and no writer keeps it to
// itself; if not, its settle time starts again, and a file kept too long is
// told once. An entry the system gives no stamp for is left to the check,
// which refuses it with its reason: waiting would never end for a device's
// name, and a file that is gone is told as such.
bool StillSettled(WatchedFiles& watch, const QString& folder, const SeenFile& file,
                  WatchedFiles::Clock::time_point now, const WatchReport& report) {
    const QString path = JoinSourcePath(folder, file.name);
    const auto stamp = StampOf(path);
    if (!stamp)
        return true;
    if (*stamp != file.stamp) {
        watch.RestartSettle(file.name, now);
        return false;
    }
    if (!HeldByWriter(path))
        return true;
    if (watch.KeptByWriter(file, now))
        report(NamedEvent(WatchOutcome::Held, path));
    return false;
}

WatchEvent EventOf(const FileOutcome& file) {
    WatchOutcome outcome = WatchOutcome::Skipped;
    if (file.delivery == Delivery::Sent)
        outcome = WatchOutcome::Sent;
    else if (file.OnCard())
        outcome =
            file.source == SourceFate::Removed ? WatchOutcome::Deleted : WatchOutcome::Confirmed;
    return {.outcome = outcome, .file = file};
}

// Told once, as a file refused for it; not again until it changes.
void FileCouldNotBeRead(WatchedFiles& watch, const SeenFile& file, const QString& path,
                        const QString& reason, const WatchReport& report) {
    WatchEvent event = NamedEvent(WatchOutcome::Skipped, path);
    event.file.check.refusal = RefusalKind::Unreadable;
    event.file.check.unreadableReason = reason;
    watch.MarkSkipped(file);
    report(event);
}

WatchEvent RetryEvent(const QString& path, RetryCause cause) {
    WatchEvent event = NamedEvent(WatchOutcome::Retry, path);
    event.retryCause = cause;
    return event;
}

// A file that went out, or began to, and failed on the link: sent again
// once the link is back, unless the controller keeps failing it the same
// way on a link that stays up, when the fault is taken for the file's and it
// waits until it changes.
void FileFailedOnLink(WatchedFiles& watch, const SeenFile& file, const QString& path,
                      RetryCause cause, const WatchReport& report) {
    WatchEvent event = RetryEvent(path, cause);
    if (cause == RetryCause::NoAcknowledgement) {
        const int failures = watch.MarkFailed(file, int(cause));
        if (failures >= FailuresBeforeGivingUp) {
            watch.MarkSkipped(file);
            event.outcome = WatchOutcome::Skipped;
            event.failures = failures;
        }
    }
    report(event);
}

} // namespace

QList<SeenFile> CheckReadyFiles(WatchedFiles& watch, const QString& folder,
                                WatchedFiles::Clock::time_point now, OperatorPort& console,
                                const WatchReport& report, const RefusalRecord& record) {
    QList<SeenFile> left;
    for (const SeenFile& file : watch.Ready(now))
        if (StillSettled(watch, folder, file, now, report) &&
            !RefuseWithoutController(watch, folder, file, console, report, record))
            left.append(file);
    return left;
}

bool SendReadyFiles(WatchedFiles& watch, CardSession& session, LinkPort& link,
                    const QString& folder, const UploadAllOptions& options,
                    WatchedFiles::Clock::time_point now, OperatorPort& console,
                    const WatchReport& report, const RefusalRecord& record) {
    for (const SeenFile& file : watch.Ready(now)) {
        // Checked again: files of one round may take each other's card name.
        if (!StillSettled(watch, folder, file, now, report) ||
            RefuseWithoutController(watch, folder, file, console, report, record))
            continue;
        const QString path = JoinSourcePath(folder, file.name);
        // Each upload ends asking for the card's listing; the next waits for it.
        if (!link.Ready() && !link.WaitForListing())
            return false;
        if (!link.Up()) {
            // Refused before anything went out: no fault of the file's.
            report(RetryEvent(path, RetryCause::LinkDown));
            return false;
        }
        if (session.HoldsVersionOf(path)) {
            watch.MarkSent(file);
            report(NamedEvent(WatchOutcome::OnCard, path));
            continue;
        }
        // The look at the card took a moment, in which the controller may
        // have begun a listing of its own: the upload waits for it too.
        if (!link.Ready() && !link.WaitForListing())
            return false;
        QList<FileOutcome> results;
        try {
            results = session.UploadFiles({path}, options);
        } catch (const LinkFailure& failure) {
            FileFailedOnLink(watch, file, path,
                             failure.Kind() == LinkFaultKind::NoAcknowledgement
                                 ? RetryCause::NoAcknowledgement
                                 : RetryCause::LinkDown,
                             report);
            return false;
        } catch (const CommandError& error) {
            // The file's own fault (its copy could not be read back): the
            // link is fine, and the next file goes.
            FileCouldNotBeRead(watch, file, path, error.text(), report);
            continue;
        }
        const FileOutcome& result = results.first();
        if (!result.Sent() && !result.check.refusal) {
            // The link was not ready for it: a listing of the controller's own
            // still arriving.
            report(RetryEvent(path, RetryCause::NotReady));
            return false;
        }
        const WatchEvent event = EventOf(result);
        if (event.outcome == WatchOutcome::Skipped)
            watch.MarkSkipped(file);
        else
            watch.MarkSent(file);
        report(event);
    }
    return true;
}
