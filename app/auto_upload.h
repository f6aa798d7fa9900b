#pragma once
// «Автозагрузка»: while it is on, the window feeds the card from its source
// folder by itself, with the watch's core (FolderWatch) on the window's one
// controller session. It has the controller only while files are ready, so
// that the operator's commands work in between; while one of its uploads
// runs, a command of the window is refused as during any transfer. Nothing it
// does opens a box: what it has to say goes to the events window.
#include "app/events_window.h"
#include "transfer/folder_watch.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class AutoUpload : public QObject, private WatchListener, private OperatorPort {
  public:
    // `window` shows the progress and handles its events; `closing` says
    // whether the operator closed the window, and `closeNow` closes it once
    // the automatic upload it waited for has ended.
    AutoUpload(ControllerSession& controller, std::function<JournalController()> address,
               DeliveryJournal& journal, OperatorPort& window, std::function<bool()> closing,
               std::function<void()> closeNow);
    ~AutoUpload() override;

    // Watches `folder` (none while it is empty), or watches it afresh with
    // these settings; an automatic upload under way ends at its next line.
    void Start(const QString& folder, std::chrono::milliseconds settle, bool deleteAfter);
    void Stop();
    bool Running() const { return watch_ != nullptr; }

    // The watch's port while one of its uploads runs: the window's notices go
    // there then, not into boxes. None between.
    OperatorPort* RoundPort() const { return controller_.RoundPort(); }

    // The files of the watched folder still to go; none while it is off.
    QList<WaitingFile> Waiting() const { return watch_ ? watch_->Waiting() : QList<WaitingFile>(); }

    EventsWindow& Events() { return events_; }
    // The shop's journal went away or came back, besides the event.
    void TellShopTo(std::function<void(const ShopChange&)> tell) { tellShop_ = std::move(tell); }

  private:
    void FileEvent(const WatchEvent& event) override;
    void FolderWatched(const QString& folder) override;
    void FolderAway(const QString& folder) override;
    void LinkDown(const WatchLinkTrouble& trouble) override;
    void LinkUp() override;
    void ControllerInUse(const std::optional<LockHolder>& holder) override;
    void JournalFaulted(const JournalFault& fault) override;
    void ShopJournalBack(const QString& shop) override;
    void Stopped() override;

    void Tell(const TransferNotice& notice) override;
    void ShowProgress(const UploadProgress& progress) override { window_.ShowProgress(progress); }
    void EndProgress() override { window_.EndProgress(); }
    void HandleEvents() override { window_.HandleEvents(); }
    bool CloseRequested() const override { return closing_(); }
    void SourceFilesChanged() override { window_.SourceFilesChanged(); }

    // A watch stopped in the middle of its upload lives until that has ended.
    void Retire();

    SharedController controller_;
    DeliveryJournal& journal_;
    OperatorPort& window_;
    std::function<bool()> closing_;
    std::function<void()> closeNow_;
    EventsWindow events_;
    std::function<void(const ShopChange&)> tellShop_;
    bool deleteAfter_ = false;
    std::unique_ptr<FolderWatch> watch_;
    std::vector<std::unique_ptr<FolderWatch>> retired_;
};
