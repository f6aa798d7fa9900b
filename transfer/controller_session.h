#pragma once
// One controller as a front end has it: the lock that keeps the Katrel
// programs of this machine from taking it from each other (and, with a
// shop's database, the lease that keeps the shop's PCs apart), the link to it,
// whether that link is ready for a transfer, and the card session on it.
// The window, each katrel-cli command and the watch are front ends of this.
#include "journal/shop_lease.h"
#include "link/controller_lock.h"
#include "link/device_link.h"
#include "transfer/card_session.h"
#include "transfer/firmware_gate.h"
#include "transfer/link_readiness.h"
#include "transfer/operator_port.h"
#include "transfer/watch_round.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// The controller did not list its card after a transfer within the bound,
// on a link that stayed up: it may not have read all that was sent.
class ListingNotCome : public std::exception {};

// What became of a delete of one card file by its name.
enum class CardFileDeletion {
    NotOnCard,   // the card lists no such file: nothing was sent
    Deleted,     // the listing after it no longer names it
    StillOnCard, // the listing after it still names it
};

class ControllerSession {
  public:
    struct Options {
        LinkEvents* events = nullptr; // none: the front end reads the link's copies
        // The window's: its link stays closed while another program has the controller.
        bool yieldToOtherPrograms = false;
        // How long a connection may take for its handshake before it counts as failed.
        std::chrono::milliseconds handshakeBound{10000};
        // Where the card session records its transfers; none: nowhere.
        CardJournaling journaling{};
    };

    ControllerSession(OperatorPort& operatorPort, const Options& options);
    ~ControllerSession();
    ControllerSession(const ControllerSession&) = delete;
    ControllerSession& operator=(const ControllerSession&) = delete;

    // Which controller: its lock, and where the link connects.
    void SetAddress(const Bytes& host, int32_t port);
    // The controller as the delivery journal names it: the address and the serial number.
    JournalController JournalName() const { return cards_.JournalName(); }
    // Opens the link, once; returns at once, the link's reader connects.
    void Open();
    // Another address: an open link closes and connects there, with the card
    // list emptied; the lock is the new address's.
    void Readdress(const Bytes& host, int32_t port);

    // Takes the controller for this program, waiting up to `wait` for
    // another one; throws LinkFailure (InUse, naming it) when it keeps it.
    void Take(std::chrono::milliseconds wait);
    void Release();
    bool Held() const;
    // Runs one transfer of the window under the lock: a transfer started
    // inside another runs under the outer one's hold. Throws LinkFailure
    // (InUse) without running it while another program has the controller.
    template <class Transfer> void RunHeld(Transfer&& transfer) {
        const TransferLock hold(Lock());
        RequireHeld(hold);
        const TransferLease lease(*this, !hold.Refused() && !LeaseHeld());
        transfer();
    }

    // One look whether the link is ready for a transfer. A handshake that
    // does not end within its bound reconnects the link.
    Readiness LookAtReadiness();
    // Waits until the link is ready; throws LinkFailure when it fails, or
    // when it is still connecting past the connect timeout.
    void AwaitReady();

    // Throws FirmwareRefusal unless the controller's firmware takes it.
    void RequireFirmware(FirmwareFeature feature) const;

    // The operator's transfers of the window (CardSession's): each refused
    // while another runs, each ends as CardSession says.
    bool Busy() const { return cards_.Busy(); }
    void RefreshCardList() { cards_.RefreshCardList(); }
    void DeleteListedFile(int index) { cards_.DeleteListedFile(index); }
    void DeleteAllFiles() { cards_.DeleteAllFiles(); }
    void UploadListedFile(const QString& folder, const std::optional<QString>& name) {
        cards_.UploadListedFile(folder, name);
    }
    void UploadAll(const std::function<QString()>& sourceFolder, const UploadAllOptions& options) {
        cards_.UploadAll(sourceFolder, options);
    }
    QList<FileOutcome> UploadFiles(const QStringList& paths, const UploadAllOptions& options) {
        return cards_.UploadFiles(paths, options);
    }
    void UploadLabel(const QString& path) { cards_.UploadLabel(path); }

    // katrel-cli's transfers: each ends once the controller has listed its
    // card afterwards, which shows it has read all that was sent before.
    // Throw ListingNotCome when that listing stays away on a live link, and
    // LinkFailure as the transfers do.
    QList<FileOutcome> UploadFilesAndList(const QStringList& paths,
                                          const UploadAllOptions& options);
    CardFileDeletion DeleteCardFile(const Bytes& name);
    // Returns how many files the card still lists.
    qsizetype DeleteEveryCardFile();
    // Nothing acknowledges a label: the listing after it is the proof.
    void UploadLabelAndList(const QString& path);
    // The card as its last whole listing shows it, a controller's pushed
    // listings waited out; none when they do not come to an end.
    std::optional<CardListingSnapshot> LastWholeListing();

    // One round of the watch on this controller (SendReadyFiles).
    bool SendReadyFiles(WatchedFiles& watch, const QString& folder, const UploadAllOptions& options,
                        WatchedFiles::Clock::time_point now, OperatorPort& console,
                        const WatchReport& report, const RefusalRecord& record);

    // Copies of what the link knows; the link itself stays inside.
    const DeviceLink& Link() const { return link_; }
    ControllerReport Report() const { return link_.Report(); }
    CardListingSnapshot Listing() const { return link_.Listing(); }
    // The window closes: the reader ends, and no event comes any more.
    void Close() { link_.StopReader(); }

    // The link itself, for the tests and benchmarks that play a part of the
    // controller's or shorten its bounds; no front end uses it (scripts/check-layers).
    DeviceLink& TestLink() { return link_; }

  private:
    // The shop's lease for one transfer of the window, taken with no wait
    // unless an outer transfer holds it already, and let go with it.
    class TransferLease {
      public:
        TransferLease(ControllerSession& session, bool take) : session_(take ? &session : nullptr) {
            if (session_)
                session_->TakeLease({});
        }
        ~TransferLease() {
            if (session_)
                session_->ReleaseLease();
        }
        TransferLease(const TransferLease&) = delete;
        TransferLease& operator=(const TransferLease&) = delete;

      private:
        ControllerSession* session_;
    };

    // Takes the shop's lease on the controller, if there is a shop; throws
    // LinkFailure (InUse, naming the program and its PC) when another PC's
    // program keeps it past `wait`, and lets go of this PC's lock then. A
    // shop that cannot be asked leaves this PC's lock to keep the controller.
    void TakeLease(std::chrono::milliseconds wait);
    void ReleaseLease();
    bool LeaseHeld() const { return lease_ && lease_->Held(); }
    // Waits for the listing that ends a transfer.
    void AwaitListing();
    ControllerLock& Lock();
    void RequireHeld(const TransferLock& hold);
    LinkObservation Observe() const;

    DeviceLink link_;
    CardSession cards_;
    LinkReadiness readiness_;
    std::unique_ptr<ControllerLock> lock_;
    std::unique_ptr<ShopLease> lease_; // none without a shop's database
    Bytes host_;
    int32_t port_ = 0;
    bool opened_ = false;
};
