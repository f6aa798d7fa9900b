#pragma once
// Keeps the controller's card supplied from a folder: looks at the folder
// (its notifications, and a rescan for a share, whose changes from another
// machine bring none), waits for each file to settle, and has the controller
// only while files are ready, giving it up between. What happens is reported
// as facts to a WatchListener; katrel-cli watch and the window's automatic
// upload each word them.
#include "journal/journal_fault.h"
#include "link/link_fault.h"
#include "transfer/controller_session.h"
#include "transfer/delivery_journal.h"
#include "transfer/firmware_gate.h"
#include "transfer/watch_round.h"
#include "transfer/watched_files.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

// Why the watch cannot reach the card: the link's fault (a lock that cannot
// be made among them), or a firmware that takes no uploads.
using WatchLinkTrouble = std::variant<LinkFault, FirmwareRefusal>;

// What the watch tells beside each file's fate. Each is told once per change:
// a link down once per outage, the controller in use once until it is free.
class WatchListener {
  public:
    virtual ~WatchListener() = default;
    virtual void FileEvent(const WatchEvent& event) = 0;
    // At the first look at the folder, and each time it can be read again.
    virtual void FolderWatched(const QString& folder) = 0;
    // The folder cannot be read (a share away); what was sent is kept in mind.
    virtual void FolderAway(const QString& folder) = 0;
    virtual void LinkDown(const WatchLinkTrouble& trouble) = 0;
    // After a LinkDown: ready for transfers again.
    virtual void LinkUp() = 0;
    virtual void ControllerInUse(const std::optional<LockHolder>& holder) = 0;
    // The delivery journal cannot be used as it should; transfers go on.
    virtual void JournalFaulted(const JournalFault& fault) = 0;
    // The last thing told: the watch looks no more.
    virtual void Stopped() = 0;
};

// How the watch has the controller: katrel-cli watch a session of its own,
// made for each time files are ready; the window its one session, whose link
// stays connected for the card list.
class WatchedController {
  public:
    virtual ~WatchedController() = default;
    // Whether a transfer of the front end's own runs: the watch waits for it.
    virtual bool Busy() const = 0;
    // Takes the controller for this program, its notices to `port`; throws
    // LinkFailure (InUse, naming the holder; LockUnavailable) while it cannot.
    virtual ControllerSession& Take(OperatorPort& port) = 0;
    // Nothing is ready: the controller goes back, to other programs too.
    virtual void GiveUp() = 0;
    // Runs one round of transfers on the controller taken.
    virtual void RunRound(const std::function<void(ControllerSession&)>& round) = 0;
    // The controller as the journal names it for a file refused without it.
    virtual JournalController Address() const = 0;
};

// katrel-cli watch's: a session made when files are ready, holding the lock
// and its own link, and let go with both when none is.
class OwnedController : public WatchedController {
  public:
    OwnedController(const Bytes& host, int32_t port, const ControllerSession::Options& options)
        : host_(host), port_(port), options_(options) {}

    bool Busy() const override { return false; }
    ControllerSession& Take(OperatorPort& port) override;
    void GiveUp() override { session_.reset(); }
    void RunRound(const std::function<void(ControllerSession&)>& round) override {
        round(*session_);
    }
    JournalController Address() const override;

  private:
    Bytes host_;
    int32_t port_;
    ControllerSession::Options options_;
    std::unique_ptr<ControllerSession> session_;
};

// The window's: its one session, its link open all along; the lock is taken
// while files are ready and each round runs as a transfer of the window.
class SharedController : public WatchedController {
  public:
    SharedController(ControllerSession& session, std::function<JournalController()> address)
        : session_(session), address_(std::move(address)) {}

    bool Busy() const override { return session_.Busy(); }
    ControllerSession& Take(OperatorPort& port) override;
    void GiveUp() override;
    void RunRound(const std::function<void(ControllerSession&)>& round) override;
    JournalController Address() const override { return address_(); }
    // The watch's port while its round runs; none between.
    OperatorPort* RoundPort() const { return roundPort_; }

  private:
    ControllerSession& session_;
    std::function<JournalController()> address_;
    OperatorPort* port_ = nullptr;
    OperatorPort* roundPort_ = nullptr;
    bool taken_ = false;
};

class FolderWatch : public QObject {
  public:
    struct Settings {
        QString folder;
        std::chrono::milliseconds settle{0};
        UploadAllOptions options{};
    };

    // `console` takes the notices the card session and the check tell on the
    // way (a file refused, renamed, left on disk); its CloseRequested stops the
    // watch. The journal records what is refused before the controller is had.
    FolderWatch(const Settings& settings, WatchedController& controller, DeliveryJournal& journal,
                OperatorPort& console, WatchListener& listener);
    ~FolderWatch() override;

    // The first look at the folder; then on notifications, the rescan and
    // when a file may have settled.
    void Start();
    // Looks no more and gives the controller up; tells Stopped once. A round
    // that runs is abandoned at its next line first.
    void Stop();
    // Stopped was told: the watch is no longer on its way.
    bool Finished() const { return finished_; }

  private:
    // Passes the card session's notices on, the journal's trouble to the listener.
    class Operator : public OperatorPort {
      public:
        Operator(OperatorPort& console, WatchListener& listener, const bool& stopped)
            : console_(console), listener_(listener), stopped_(stopped) {}
        void Tell(const TransferNotice& notice) override;
        void ShowProgress(const UploadProgress& progress) override {
            console_.ShowProgress(progress);
        }
        void EndProgress() override { console_.EndProgress(); }
        void HandleEvents() override { console_.HandleEvents(); }
        // Also once the watch is stopped: its round ends at the next line.
        bool CloseRequested() const override;
        void SourceFilesChanged() override { console_.SourceFilesChanged(); }

      private:
        OperatorPort& console_;
        WatchListener& listener_;
        const bool& stopped_;
    };

    void LookAndPlan();
    void Plan();
    void Work();
    bool TakeController();
    bool LinkReady(ControllerSession& session);
    void TellLinkDown(const WatchLinkTrouble& trouble);
    void GiveUpController();
    bool Stopping() const { return operator_.CloseRequested(); }
    WatchReport Reporter();
    RefusalRecord Recorder();

    const Settings settings_;
    WatchedController& controller_;
    DeliveryJournal& journal_;
    WatchListener& listener_;
    Operator operator_;
    WatchedFiles watch_;
    ControllerSession* session_ = nullptr; // while the watch has the controller
    QFileSystemWatcher notifications_;
    QTimer workTimer_, settleTimer_, notificationTimer_, rescanTimer_;
    QSet<QString> retryTold_;
    // Not known at the start: the first look tells which.
    std::optional<bool> folderAway_;
    bool downTold_ = false;
    bool inUseTold_ = false;
    bool inRound_ = false;
    bool stopped_ = false;
    bool finished_ = false; // Stopped told
};
