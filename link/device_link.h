#pragma once
// The link to the controller: the connection, the reader that receives from
// it and walks the controller through its handshake, and the record of what
// the controller reported, which only the link touches. Opened once by the
// front end; it keeps itself up and hands out copies and plain events.
#include "common/owner_thread.h"
#include "link/link_events.h"
#include "link/link_fault.h"
#include "link/link_port.h"
#include "link/tcp_client.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

class ControllerLockWatch;
class ConversionError;
class ReaderThread;
struct StateRecord;

inline constexpr std::chrono::milliseconds DefaultAckBound{10000};

class DeviceLink : public LinkPort {
  public:
    // `events` (none for a front end that only reads the copies) are
    // delivered on the thread that creates the link.
    explicit DeviceLink(LinkEvents* events = nullptr);
    ~DeviceLink() override;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Addresses the link and starts the reader, which connects (up to the
    // client's ConnectTimeout) and runs the handshake; returns at once with
    // the status Connecting. Once only; Readdress changes the address.
    void Open(const Bytes& host, int32_t port);
    // Closes the connection and waits for the reader; the events' receiver
    // may go only after this.
    void Shutdown();
    void StopReader();
    // Another controller: closes the link, re-addresses it, waits until the
    // old reader has left its loop, empties the listing, then starts a new
    // reader.
    void Readdress(const Bytes& host, int32_t port);

    LinkStatus Status() const { return status_; }
    TProtoState Stage() const;
    // For a command that waits for the link to be ready: Changes() counts
    // the link becoming ready, its first free-space figure, and its
    // connection coming or going;
    // WaitForChange returns once the count differs from `seen` (taken before
    // the command's look at the link), or after `atMost`.
    uint64_t Changes() const;
    void WaitForChange(uint64_t seen, std::chrono::milliseconds atMost) const;
    // Why the link is down now: its connect was refused or got no answer, a
    // reply did not convert, a send did not finish, or the controller ended
    // the connection. None while a connection is up or being made, and after
    // the program closed the link itself.
    std::optional<LinkFault> LastFault() const;

    void Send(const Bytes& bytes) override;
    void SendAwaitingAck(const Bytes& bytes, const WaitTurn& turn = {}) override;
    void SendBody(UploadBodyPieces& pieces, bool paced, const BodyProgress& progress) override;
    void RequestListing() override;
    bool WaitForListing() override;
    bool WaitForFreeSpace() override;
    bool Ready() const override;
    bool Up() const override { return status_ == LinkStatus::Up; }
    uint64_t ConnectionCount() const override { return connections_; }
    void Reconnect() override;
    ControllerReport Report() const override;
    CardListingSnapshot Listing() const override;

    // For the window: the link gives the controller up to another Katrel
    // program of this machine that holds its lock (link/controller_lock.h):
    // the reader does not connect while it does, and a connection is closed
    // as the lock folder tells that one took it. Set before Open, on a thread
    // with an event loop.
    // `elsewhere`, when given, names the holder on another PC of the shop
    // (any thread); it is looked at after this PC's lock.
    void YieldToOtherPrograms(
        std::function<std::optional<LockHolder>(const Bytes& host, int32_t port)> elsewhere = {});
    // How often a link given up looks whether the controller is free again.
    static constexpr std::chrono::milliseconds TakenPoll{250};

    // Bound of every acknowledgement wait and of every send; tests shorten it.
    void SetAckBound(std::chrono::milliseconds bound);
    std::chrono::milliseconds AckBound() const { return ackBound_; }
    // How long a connect may take before the controller counts as off;
    // tests shorten it. Set before Open.
    void SetConnectTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds ConnectTimeout() const { return client_.ConnectTimeout; }

    // While the link is down the reader connects again after the first
    // pause, then waits twice as long each time, up to the longest.
    static constexpr std::chrono::milliseconds FirstRetryPause{1000};
    static constexpr std::chrono::milliseconds LongestRetryPause{10000};
    // A connection that ended sooner after its connect does not start the
    // pauses over at the first.
    static constexpr std::chrono::milliseconds LastingConnection{30000};

  private:
    // Waits within the acknowledgement bound until `done` holds; false when
    // the link goes down or the bound passes first.
    template <class Done> bool WaitWithinAckBound(Done&& done);
    class Decoding;

    // Connects, resets the listing and sends the serial-number query;
    // false when the connect failed.
    bool OpenLink();
    // Sends on the reader's behalf or the operator's, each text with a send
    // of its own, in one turn; the fault when they did not all go out, in
    // which case the link is down now.
    std::optional<LinkFault> Transmit(std::span<const std::string_view> sends);
    std::optional<LinkFault> Transmit(const Bytes& bytes) {
        const std::string_view view(bytes.constData(), size_t(bytes.size()));
        return Transmit({&view, 1});
    }
    void SendOrThrow(std::span<const std::string_view> sends);
    // The body's lines one after another on this thread, a run of them in
    // each turn of the connection.
    void SendBodyBackToBack(UploadBodyPieces& pieces, const BodyProgress& progress);
    // The body's lines, each sent by the reader on the acknowledgement of
    // the one before, while this thread waits and calls back.
    void SendPacedBody(UploadBodyPieces& pieces, const BodyProgress& progress);
    // Why the link is down, for a command it fails: the failed send, or how
    // the connection went.
    LinkFault DownFault() const;
    // Sets where the link connects; only while no reader runs.
    void Address(const Bytes& host, int32_t port);
    // Closes the link for no fault and joins its reader.
    void EndReader();
    uint32_t ListingGeneration() const;
    void Execute(ReaderThread& reader);
    // The program that has the controller, when this link gives it up to others.
    std::optional<LockHolder> OtherHolder() const;
    bool TakenByOther() const;
    // The connection is given up to `taker`: why it ends.
    void KeepTaken(const LockHolder& taker);
    // While another program has the controller: status Busy, and the reader
    // looks again every TakenPoll; that program is at work meanwhile, and a
    // look cannot miss its end as a notification could. Whether it had to wait.
    bool WaitWhileTaken(ReaderThread& reader);
    // Another program has taken the controller: a connection is given up.
    void YieldToTaker(const LockHolder& taker);
    std::unique_ptr<ReaderThread> CreateReader();
    void StartReader();
    void SetStatus(LinkStatus status, std::optional<LinkFault> cause = std::nullopt);
    // The first fault of a connection is why it ended.
    void KeepFault(const LinkFault& fault);
    void KeepBadReply(const ConversionError& error);
    // The connection failed: nothing more is sent on it and the reader
    // connects afresh.
    void MarkDown(LinkDrop drop);
    // Runs `deliver` on the creating thread, after what was handed over before.
    template <class Delivery> void Deliver(Delivery&& deliver);
    void DeliverListingCleared(uint32_t generation);

    std::unique_ptr<StateRecord> state_;
    std::unique_ptr<Decoding> decoding_;
    TcpClient client_;
    LinkEvents* events_;
    QObject deliveries_; // lives on the creating thread
    OwnerThread owner_;  // the operator's calls come from here
    std::atomic<LinkStatus> status_{LinkStatus::Down};
    std::chrono::milliseconds ackBound_ = DefaultAckBound; // the user-interface thread's
    std::atomic<uint64_t> connections_{0};
    std::unique_ptr<ReaderThread> reader_;
    std::optional<LinkFault> lastFault_; // StateLock
    // Written while no reader runs, read by the reader.
    Bytes host_;
    int32_t port_ = 0;
    bool yieldToOthers_ = false;
    std::function<std::optional<LockHolder>(const Bytes& host, int32_t port)> holderElsewhere_;
    std::unique_ptr<ControllerLockWatch> lockWatch_; // goes first: it calls into the link
};
