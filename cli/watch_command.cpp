#include "cli/watch_command.h"

#include "cli/console_operator.h"
#include "cli/controller_address.h"
#include "cli/controller_texts.h"
#include "cli/stop_request.h"
#include "cli/transfer_texts.h"
#include "cli/watch_events.h"
#include "common/escaped_text.h"
#include "journal/journal_location.h"
#include "link/platform.h"
#include "transfer/controller_session.h"
#include "transfer/folder_look.h"
#include "transfer/journal_entries.h"
#include "transfer/watch_round.h"
#include "transfer/watched_files.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace {

using namespace std::chrono_literals;
using Clock = WatchedFiles::Clock;

// Notifications miss what another machine writes to a share.
constexpr auto RescanInterval = 3s;
// Several notifications come for one file written; one look follows them.
constexpr auto NotificationPause = 100ms;
// How often a wait for the link or for another program's lock looks again.
constexpr auto LinkPoll = 50ms;
constexpr auto LockPoll = 1s;
// How soon a controller whose firmware takes no uploads is tried again.
constexpr auto RefusingFirmwarePause = 10s;
// How often a stop signal is looked for while the event loop waits.
constexpr auto StopPoll = 250ms;

// The console operator who tells a journal that cannot be used as an
// event of the watch.
class WatchConsole : public ConsoleOperator {
  public:
    WatchConsole(bool terminal, const WatchLog& log) : ConsoleOperator(terminal), log_(log) {}
    void Tell(const TransferNotice& notice) override {
        if (const auto* journal = std::get_if<JournalTrouble>(&notice))
            log_.Write(WatchNotice::JournalFault, JournalFaultText(journal->fault));
        else
            ConsoleOperator::Tell(notice);
    }

  private:
    const WatchLog& log_;
};

std::chrono::milliseconds Until(Clock::time_point when) {
    return std::max(0ms, std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()));
}

class WatchCommand {
  public:
    WatchCommand(const CliRequest& request, const ControllerAddress& address)
        : folder_(request.arguments.first()), address_(address), options_(request.uploadOptions),
          watch_(request.settle), log_(request.json, options_.deleteAfterUpload),
          console_(StandardErrorIsTerminal(), log_),
          journal_(JournalFolder(), QStringLiteral("katrel-cli watch")),
          handshakeBound_(request.handshakeBound) {
        for (QTimer* timer : {&workTimer_, &settleTimer_, &notificationTimer_})
            timer->setSingleShot(true);
        QObject::connect(&workTimer_, &QTimer::timeout, [this] { Work(); });
        QObject::connect(&settleTimer_, &QTimer::timeout, [this] { LookAndPlan(); });
        QObject::connect(&notificationTimer_, &QTimer::timeout, [this] { LookAndPlan(); });
        QObject::connect(&rescanTimer_, &QTimer::timeout, [this] { LookAndPlan(); });
        QObject::connect(&stopTimer_, &QTimer::timeout, [] {
            if (StopRequested())
                QCoreApplication::exit(ExitSuccess);
        });
        QObject::connect(&notifications_, &QFileSystemWatcher::directoryChanged,
                         [this] { notificationTimer_.start(NotificationPause); });
    }

    ExitStatus Run() {
        rescanTimer_.start(RescanInterval);
        stopTimer_.start(StopPoll);
        LookAndPlan();
        QCoreApplication::exec();
        // Whatever ran is abandoned: the file stays where it is.
        GiveUpController();
        log_.Write(WatchNotice::Stopped);
        return ExitSuccess;
    }

  private:
    void LookAndPlan() {
        if (StopRequested())
            return;
        const auto files = LookAtFolder(folder_);
        if (!files) {
            // What was sent is kept in mind until the share is back.
            if (!folderAway_.value_or(false))
                log_.Write(WatchNotice::FolderUnreadable, folder_);
            folderAway_ = true;
        } else {
            if (folderAway_.value_or(true)) {
                // A folder that came back is another: notifications start again.
                if (!notifications_.directories().isEmpty())
                    notifications_.removePaths(notifications_.directories());
                notifications_.addPath(folder_);
                log_.Write(WatchNotice::Watching, folder_);
            }
            folderAway_ = false;
            watch_.Observe(*files, Clock::now());
        }
        Plan();
    }

    // Works while files are ready; otherwise gives the controller up and
    // sleeps until the next file may settle.
    void Plan() {
        if (workTimer_.isActive())
            return; // the round under way takes up what is ready
        const auto now = Clock::now();
        // A file the card must not get is told without the controller.
        if (!CheckReadyFiles(watch_, folder_, now, console_, Reporter(), Recorder()).isEmpty()) {
            workTimer_.start(0);
            return;
        }
        GiveUpController();
        if (const auto next = watch_.NextSettle())
            settleTimer_.start(Until(*next));
    }

    // The link closes and the lock goes with the session.
    void GiveUpController() { controller_.reset(); }

    void Work() {
        if (StopRequested())
            return;
        if (watch_.Ready(Clock::now()).isEmpty())
            return Plan();
        if (!TakeController() || !LinkReady())
            return;
        try {
            controller_->SendReadyFiles(watch_, folder_, options_, Clock::now(), console_,
                                        Reporter(), Recorder());
        } catch (const TransferCancelled&) {
            QCoreApplication::exit(ExitSuccess);
            return;
        }
        // A file that failed on the link is ready still: the next round
        // waits for the link.
        LookAndPlan();
    }

    // Writes each file's event; a file that fails on the link again and
    // again is told once, until something else becomes of it.
    WatchReport Reporter() {
        return [this](const WatchEvent& event) {
            const bool retry = event.outcome == WatchOutcome::Retry;
            const bool told = retryTold_.contains(event.file.path);
            if (retry)
                retryTold_.insert(event.file.path);
            else
                retryTold_.remove(event.file.path);
            if (!retry || !told)
                log_.Write(event);
        };
    }

    // Records a file refused before the controller was asked: the
    // controller by its address, its serial number not known then.
    RefusalRecord Recorder() {
        return [this](const FileCheck& check) {
            JournalEntry entry = CutListEntry(check.file.Path(), check.name.deviceName, check.read,
                                              JournalOutcome::Refused, RefusalCode(*check.refusal));
            entry.controller = {
                .host = ToUnicode(address_.host), .port = address_.port, .serial = {}};
            journal_.Record(entry);
            if (const auto fault = journal_.TakeFault())
                console_.Tell(JournalTrouble{*fault});
        };
    }

    // The lock, then a connection; false (and a look again later) while
    // another program has the controller.
    bool TakeController() {
        if (!controller_) {
            controller_ = std::make_unique<ControllerSession>(
                console_, ControllerSession::Options{
                              .handshakeBound = handshakeBound_,
                              .journaling = {.journal = &journal_,
                                             .unknownCardFiles = UnknownCardFile::Keep}});
            controller_->SetAddress(address_.host, address_.port);
        }
        if (!controller_->Held()) {
            try {
                controller_->Take(0ms);
            } catch (const LinkFailure& failure) {
                // A lock that cannot be made is no other program's: told as
                // the link's trouble, and looked at again as the lock is.
                if (failure.Kind() == LinkFaultKind::LockUnavailable)
                    TellLinkDown(LinkDownText(failure.Fault(), address_));
                else if (!inUseTold_)
                    log_.Write(WatchNotice::ControllerInUse, InUseText(failure.Fault().holder));
                inUseTold_ = failure.Kind() == LinkFaultKind::InUse;
                workTimer_.start(LockPoll);
                return false;
            }
            inUseTold_ = false;
            controller_->Open();
        }
        return true;
    }

    // Whether the link is ready for a transfer; otherwise tells once why not
    // and looks again soon. The link's reader connects on its own schedule.
    bool LinkReady() {
        const Readiness readiness = controller_->LookAtReadiness();
        if (readiness.state != ReadinessState::Ready) {
            if (readiness.state == ReadinessState::Failed)
                TellLinkDown(LinkDownText(*readiness.fault, address_));
            workTimer_.start(LinkPoll);
            return false;
        }
        try {
            controller_->RequireFirmware(FirmwareFeature::UploadsAndDeletions);
        } catch (const FirmwareRefusal& refusal) {
            TellLinkDown(FirmwareRefusalText(refusal));
            GiveUpController();
            workTimer_.start(RefusingFirmwarePause);
            return false;
        }
        if (downTold_)
            log_.Write(WatchNotice::LinkUp, AddressText(address_));
        downTold_ = false;
        return true;
    }

    void TellLinkDown(const QString& reason) {
        if (!downTold_)
            log_.Write(WatchNotice::LinkDown, reason);
        downTold_ = true;
    }

    const QString folder_;
    const ControllerAddress address_;
    const UploadAllOptions options_;
    WatchedFiles watch_;
    WatchLog log_;
    WatchConsole console_;
    // One for the watch's life: what it delivered outlives each hold of the controller.
    DeliveryJournal journal_;
    const std::chrono::milliseconds handshakeBound_;
    // While the watch has the controller: its lock and its link.
    std::unique_ptr<ControllerSession> controller_;
    QFileSystemWatcher notifications_;
    QTimer workTimer_, settleTimer_, notificationTimer_, rescanTimer_, stopTimer_;
    QSet<QString> retryTold_;
    // Not known at the start: the first look tells which.
    std::optional<bool> folderAway_;
    bool downTold_ = false;
    bool inUseTold_ = false;
};

} // namespace

ExitStatus RunWatch(const CliRequest& request) {
    const QString folder = request.arguments.first();
    // A folder away (a share not up yet) is waited for; a file is a mistake.
    if (const QFileInfo entry(folder); entry.exists() && !entry.isDir())
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("no folder %1").arg(EscapedText(folder)));
    const ControllerAddress address = FindControllerAddress(request);
    CatchStopSignals();
    WatchCommand command(request, address);
    return command.Run();
}
