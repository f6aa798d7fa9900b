#pragma once
// One controller as a front end has it: the lock that keeps the Katrel
// programs of this machine from taking it from each other, the link to it,
// whether that link is ready for a transfer, and the card session on it.
// The window, each katrel-cli command and the watch are front ends of this.
#include "link/controller_lock.h"
#include "link/device_link.h"
#include "transfer/card_session.h"
#include "transfer/firmware_gate.h"
#include "transfer/link_readiness.h"
#include "transfer/operator_port.h"

#include <chrono>
#include <memory>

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

    DeviceLink& Link() { return link_; }
    const DeviceLink& Link() const { return link_; }
    CardSession& Cards() { return cards_; }
    const CardSession& Cards() const { return cards_; }

  private:
    ControllerLock& Lock();
    void RequireHeld(const TransferLock& hold);
    LinkObservation Observe() const;

    DeviceLink link_;
    CardSession cards_;
    LinkReadiness readiness_;
    std::unique_ptr<ControllerLock> lock_;
    Bytes host_;
    int32_t port_ = 0;
    bool opened_ = false;
};
