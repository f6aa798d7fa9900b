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
#include "transfer/folder_watch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <variant>

namespace {

using namespace std::chrono_literals;

// How often a stop signal is looked for while the event loop waits.
constexpr auto StopPoll = 250ms;

// The watch's happenings, one line each on standard output.
class WatchWording : public WatchListener {
  public:
    WatchWording(const WatchLog& log, const ControllerAddress& address)
        : log_(log), address_(address) {}

    void FileEvent(const WatchEvent& event) override { log_.Write(event); }
    void FolderWatched(const QString& folder) override {
        log_.Write(WatchNotice::Watching, folder);
    }
    void FolderAway(const QString& folder) override {
        log_.Write(WatchNotice::FolderUnreadable, folder);
    }
    void LinkDown(const WatchLinkTrouble& trouble) override {
        if (const auto* refusal = std::get_if<FirmwareRefusal>(&trouble))
            log_.Write(WatchNotice::LinkDown, FirmwareRefusalText(*refusal));
        else
            log_.Write(WatchNotice::LinkDown, LinkDownText(std::get<LinkFault>(trouble), address_));
    }
    void LinkUp() override { log_.Write(WatchNotice::LinkUp, AddressText(address_)); }
    void ControllerInUse(const std::optional<LockHolder>& holder) override {
        log_.Write(WatchNotice::ControllerInUse, InUseText(holder));
    }
    void JournalFaulted(const JournalFault& fault) override {
        log_.Write(fault.OfShop() ? WatchNotice::ShopAway : WatchNotice::JournalFault,
                   JournalFaultText(fault));
    }
    void ShopJournalBack(const QString& shop) override {
        log_.Write(WatchNotice::ShopBack, ShopJournalBackText(shop));
    }
    void Stopped() override {
        log_.Write(WatchNotice::Stopped);
        QCoreApplication::exit(ExitSuccess);
    }

  private:
    const WatchLog& log_;
    const ControllerAddress& address_;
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

    const WatchLog log(request.json, request.uploadOptions.deleteAfterUpload);
    WatchWording wording(log, address);
    ConsoleOperator console(StandardErrorIsTerminal());
    // One for the watch's life: what it delivered outlives each hold of the controller.
    DeliveryJournal journal(JournalFolder(), QStringLiteral("katrel-cli watch"),
                            DeliveryJournal::RetryAfter, FindShopDatabase(request));
    OwnedController controller(
        address.host, address.port,
        {.events = nullptr,
         .yieldToOtherPrograms = false,
         .handshakeBound = request.handshakeBound,
         .journaling = {.journal = &journal, .unknownCardFiles = UnknownCardFile::Keep}});
    FolderWatch watch(
        {.folder = folder, .settle = request.settle, .options = request.uploadOptions}, controller,
        journal, console, wording);
    QTimer stopTimer;
    QObject::connect(&stopTimer, &QTimer::timeout, [] {
        if (StopRequested())
            QCoreApplication::exit(ExitSuccess);
    });
    stopTimer.start(StopPoll);
    watch.Start();
    QCoreApplication::exec();
    watch.Stop();
    return ExitSuccess;
}
