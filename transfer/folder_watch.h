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
#include "transfer/watched_controller.h"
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
    // The delivery journal cannot be used as it should, or the shop's
    // database is away (ShopAway, ShopRefused); transfers go on.
    virtual void JournalFaulted(const JournalFault& fault) = 0;
    // The shop's database answers again after it was told away.
    virtual void ShopJournalBack(const QString& shop) = 0;
    // The last thing told: the watch looks no more.
    virtual void Stopped() = 0;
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
    // The files of the folder still to go, and what each waits for.
    QList<WaitingFile> Waiting() const { return watch_.Waiting(WatchedFiles::Clock::now()); }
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
    // Tells the refusal once and tries the controller again later.
    void WaitForFirmware(const FirmwareRefusal& refusal);
    void GiveUpController();
    bool Stopping() const { return operator_.CloseRequested(); }
    WatchReport Reporter();
    RefusalRecord Recorder();
    // Tells the journal's trouble, and the shop's database going and coming back.
    void TellJournalChanges();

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
