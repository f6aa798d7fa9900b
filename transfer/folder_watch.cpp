#include "transfer/folder_watch.h"

#include "transfer/folder_look.h"
#include "transfer/journal_entries.h"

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
// How soon the watch looks again while a transfer of the front end's own runs.
constexpr auto BusyPoll = 250ms;

std::chrono::milliseconds Until(Clock::time_point when) {
    return std::max(0ms, std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()));
}

} // namespace

bool FolderWatch::Operator::CloseRequested() const {
    return stopped_ || console_.CloseRequested();
}

void FolderWatch::Operator::Tell(const TransferNotice& notice) {
    if (const auto* journal = std::get_if<JournalTrouble>(&notice))
        listener_.JournalFaulted(journal->fault);
    else if (const auto* back = std::get_if<ShopJournalBack>(&notice))
        listener_.ShopJournalBack(back->shop);
    else
        console_.Tell(notice);
}

FolderWatch::FolderWatch(const Settings& settings, WatchedController& controller,
                         DeliveryJournal& journal, OperatorPort& console, WatchListener& listener)
    : settings_(settings), controller_(controller), journal_(journal), listener_(listener),
      operator_(console, listener, stopped_), watch_(settings.settle) {
    for (QTimer* timer : {&workTimer_, &settleTimer_, &notificationTimer_})
        timer->setSingleShot(true);
    connect(&workTimer_, &QTimer::timeout, this, [this] { Work(); });
    connect(&settleTimer_, &QTimer::timeout, this, [this] { LookAndPlan(); });
    connect(&notificationTimer_, &QTimer::timeout, this, [this] { LookAndPlan(); });
    // What this PC recorded while the shop's database was away goes to it
    // once it answers, also while no file comes.
    connect(&rescanTimer_, &QTimer::timeout, this, [this] {
        journal_.Refresh();
        TellJournalChanges();
        LookAndPlan();
    });
    connect(&notifications_, &QFileSystemWatcher::directoryChanged, this,
            [this] { notificationTimer_.start(NotificationPause); });
}

FolderWatch::~FolderWatch() {
    // A front end that goes without stopping the watch first tells nothing more.
    if (!finished_)
        controller_.GiveUp();
}

void FolderWatch::Start() {
    rescanTimer_.start(RescanInterval);
    LookAndPlan();
}

void FolderWatch::Stop() {
    stopped_ = true;
    for (QTimer* timer : {&workTimer_, &settleTimer_, &notificationTimer_, &rescanTimer_})
        timer->stop();
    // A round under way ends at its next line, and stops the watch then.
    if (inRound_ || finished_)
        return;
    finished_ = true;
    // Whatever ran is abandoned: the file stays where it is.
    GiveUpController();
    listener_.Stopped();
}

void FolderWatch::LookAndPlan() {
    if (Stopping())
        return;
    const auto files = LookAtFolder(settings_.folder);
    if (!files) {
        // What was sent is kept in mind until the share is back.
        if (!folderAway_.value_or(false))
            listener_.FolderAway(settings_.folder);
        folderAway_ = true;
    } else {
        if (folderAway_.value_or(true)) {
            // A folder that came back is another: notifications start again.
            if (!notifications_.directories().isEmpty())
                notifications_.removePaths(notifications_.directories());
            notifications_.addPath(settings_.folder);
            listener_.FolderWatched(settings_.folder);
        }
        folderAway_ = false;
        watch_.Observe(*files, Clock::now());
    }
    Plan();
}

// Works while files are ready; otherwise gives the controller up and sleeps
// until the next file may settle.
void FolderWatch::Plan() {
    // The round under way, or the one to come, takes up what is ready.
    if (inRound_ || workTimer_.isActive())
        return;
    const auto now = Clock::now();
    // A file the card must not get is told without the controller.
    if (!CheckReadyFiles(watch_, settings_.folder, now, operator_, Reporter(), Recorder())
             .isEmpty()) {
        workTimer_.start(0);
        return;
    }
    // A transfer of the front end's own may run under the watch's hold; the
    // folder is looked at afresh after it, which it may have changed.
    if (controller_.Busy()) {
        notificationTimer_.start(BusyPoll);
        return;
    }
    GiveUpController();
    if (const auto next = watch_.NextSettle())
        settleTimer_.start(Until(*next));
}

void FolderWatch::GiveUpController() {
    session_ = nullptr;
    controller_.GiveUp();
}

void FolderWatch::Work() {
    if (Stopping())
        return;
    if (watch_.Ready(Clock::now()).isEmpty())
        return Plan();
    if (controller_.Busy()) {
        notificationTimer_.start(BusyPoll);
        return;
    }
    if (!TakeController() || !LinkReady(*session_))
        return;
    inRound_ = true;
    bool cancelled = false;
    std::optional<FirmwareRefusal> refused;
    try {
        controller_.RunRound([this](ControllerSession& session) {
            session.SendReadyFiles(watch_, settings_.folder, settings_.options, Clock::now(),
                                   operator_, Reporter(), Recorder());
        });
    } catch (const TransferCancelled&) {
        cancelled = true;
    } catch (const FirmwareRefusal& refusal) {
        // The link came up again on the way, to a controller that takes no uploads.
        refused = refusal;
    }
    inRound_ = false;
    if (cancelled || stopped_)
        return Stop();
    if (refused)
        return WaitForFirmware(*refused);
    // A file that failed on the link is ready still: the next round waits
    // for the link.
    LookAndPlan();
}

// Tells each file's event; a file that fails on the link again and again is
// told once, until something else becomes of it.
WatchReport FolderWatch::Reporter() {
    return [this](const WatchEvent& event) {
        const bool retry = event.outcome == WatchOutcome::Retry;
        const bool told = retryTold_.contains(event.file.path);
        if (retry)
            retryTold_.insert(event.file.path);
        else
            retryTold_.remove(event.file.path);
        if (!retry || !told)
            listener_.FileEvent(event);
    };
}

void FolderWatch::TellJournalChanges() {
    if (const auto fault = journal_.TakeFault())
        listener_.JournalFaulted(*fault);
    if (const auto change = journal_.TakeShopChange()) {
        if (change->away)
            listener_.JournalFaulted(*change->away);
        else
            listener_.ShopJournalBack(journal_.Shop().Name());
    }
}

// Records a file refused before the controller was asked: the controller by
// its address, its serial number not known then.
RefusalRecord FolderWatch::Recorder() {
    return [this](const FileCheck& check) {
        JournalEntry entry = CutListEntry(check.file.Path(), check.name.deviceName, check.read,
                                          JournalOutcome::Refused, RefusalCode(*check.refusal));
        entry.controller = controller_.Address();
        journal_.Record(entry);
        TellJournalChanges();
    };
}

// The lock, then a connection; false (and a look again later) while another
// program has the controller.
bool FolderWatch::TakeController() {
    try {
        session_ = &controller_.Take(operator_);
    } catch (const LinkFailure& failure) {
        // A lock that cannot be made is no other program's: told as the
        // link's trouble, and looked at again as the lock is.
        if (failure.Kind() == LinkFaultKind::LockUnavailable)
            TellLinkDown(failure.Fault());
        else if (!inUseTold_)
            listener_.ControllerInUse(failure.Fault().holder);
        inUseTold_ = failure.Kind() == LinkFaultKind::InUse;
        workTimer_.start(LockPoll);
        return false;
    }
    inUseTold_ = false;
    return true;
}

// Whether the link is ready for a transfer; otherwise tells once why not and
// looks again soon. The link's reader connects on its own schedule.
bool FolderWatch::LinkReady(ControllerSession& session) {
    const Readiness readiness = session.LookAtReadiness();
    if (readiness.state != ReadinessState::Ready) {
        if (readiness.state == ReadinessState::Failed)
            TellLinkDown(*readiness.fault);
        workTimer_.start(LinkPoll);
        return false;
    }
    try {
        session.RequireFirmware(FirmwareFeature::UploadsAndDeletions);
    } catch (const FirmwareRefusal& refusal) {
        WaitForFirmware(refusal);
        return false;
    }
    if (downTold_)
        listener_.LinkUp();
    downTold_ = false;
    return true;
}

void FolderWatch::WaitForFirmware(const FirmwareRefusal& refusal) {
    TellLinkDown(refusal);
    GiveUpController();
    workTimer_.start(RefusingFirmwarePause);
}

void FolderWatch::TellLinkDown(const WatchLinkTrouble& trouble) {
    if (!downTold_)
        listener_.LinkDown(trouble);
    downTold_ = true;
}
