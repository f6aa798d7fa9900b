/*
 * Runs one folder watch at a time and turns its reports into lines of the events window. Start()
 * replaces the current watch, Stop() moves it to a list of retired ones, and Stopped() has the
 * finished ones deleted later from the event loop. The watch sees this object as both its listener
 * and its operator port: progress goes on to the window, while notices become events. When a watch
 * ends and the window is waiting to close, the close is triggered from here.
 */
#include "app/auto_upload.h"

#include <QTimer>

#include <algorithm>

AutoUpload::AutoUpload(ControllerSession& controller, std::function<JournalController()> address,
                       DeliveryJournal& journal, OperatorPort& window,
                       std::function<bool()> closing, std::function<void()> closeNow)
    : controller_(controller, std::move(address)), journal_(journal), window_(window),
      closing_(std::move(closing)), closeNow_(std::move(closeNow)) {}

// The watches are declared after the controller, the journal reference and the events, so they are
// destroyed first, while what they refer to still exists.
AutoUpload::~AutoUpload() = default;

void AutoUpload::Start(const QString& folder, std::chrono::milliseconds settle, bool deleteAfter) {
    // Comes before the folder check, so an empty folder also ends the old watch and leaves
    // Running() false.
    Stop();
    if (folder.isEmpty()) {
        events_.Add(NoSourceFolderTexts());
        return;
    }
    deleteAfter_ = deleteAfter;
    // The card is never emptied first: the operator may not be there to see
    // what that would take off it.
    watch_ = std::make_unique<FolderWatch>(
        FolderWatch::Settings{.folder = folder,
                              .settle = settle,
                              .options = {.deleteBeforeUpload = false,
                                          .deleteAfterUpload = deleteAfter,
                                          .replaceCardFiles = false}},
        controller_, journal_, static_cast<OperatorPort&>(*this),
        static_cast<WatchListener&>(*this));
    watch_->Start();
}

void AutoUpload::Stop() {
    if (!watch_)
        return;
    // Moved before it is told to stop: if Stopped() is called from within Stop(), it finds watch_
    // empty and does not retire the same watch twice.
    retired_.push_back(std::move(watch_));
    retired_.back()->Stop();
}

void AutoUpload::Retire() {
    // Not from inside the watch that stopped: it is still on its way out.
    QTimer::singleShot(0, this, [this] {
        // A watch still in its upload stays in the list; its own Stopped() call brings the next
        // sweep. With `this` as context, the timer does nothing once this object is gone.
        std::erase_if(retired_, [](const auto& watch) { return watch->Finished(); });
    });
}

void AutoUpload::FileEvent(const WatchEvent& event) {
    events_.Add(WatchEventTexts(event, deleteAfter_));
}

void AutoUpload::FolderWatched(const QString& folder) {
    events_.Add(FolderWatchedTexts(folder));
}

void AutoUpload::FolderAway(const QString& folder) {
    events_.Add(FolderAwayTexts(folder));
}

void AutoUpload::LinkDown(const WatchLinkTrouble& trouble) {
    events_.Add(LinkDownTexts(trouble));
}

void AutoUpload::LinkUp() {
    events_.Add(LinkUpTexts());
}

void AutoUpload::ControllerInUse(const std::optional<LockHolder>& holder) {
    events_.Add(ControllerInUseTexts(holder));
}

void AutoUpload::JournalFaulted(const JournalFault& fault) {
    events_.Add(JournalFaultTexts(fault));
    // Only a fault of the shop's journal goes to the extra listener, which is optional; the event
    // line is written for every fault.
    if (fault.OfShop() && tellShop_)
        tellShop_({.away = fault});
}

void AutoUpload::ShopJournalBack(const QString& shop) {
    events_.Add(ShopJournalBackTexts(shop));
    if (tellShop_)
        tellShop_({.away = std::nullopt});
}

void AutoUpload::Stopped() {
    events_.Add(AutoUploadStoppedTexts());
    // The watch stopped itself: the window closed during its upload.
    if (watch_ && watch_->Finished())
        retired_.push_back(std::move(watch_));
    Retire();
    // Closing waits for the event loop too, so that the window is not closed while the watch is
    // still in this call.
    if (closing_())
        QTimer::singleShot(0, this, closeNow_);
}

void AutoUpload::Tell(const TransferNotice& notice) {
    if (const auto texts = AutoUploadNoticeTexts(notice))
        events_.Add(*texts);
}
