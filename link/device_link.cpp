#include "link/device_link.h"

#include "common/errors.h"
#include "link/ack_wait.h"
#include "link/controller_lock.h"
#include "link/controller_lock_watch.h"
#include "link/firmware.h"
#include "link/protocol.h"
#include "link/reader_thread.h"
#include "link/receive_decoder.h"
#include "link/state_record.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cassert>
#include <vector>

namespace {
// How much of a paced body is queued for the reader ahead of its sends.
constexpr qsizetype PacedBodyQueued = 1024 * 1024;

LinkDrop DropOf(ConnectionEnd end) {
    switch (end) {
    case ConnectionEnd::Closed:
        return LinkDrop::Closed;
    case ConnectionEnd::Reset:
        return LinkDrop::Reset;
    case ConnectionEnd::Dead:
        return LinkDrop::NoKeepAlive;
    case ConnectionEnd::SendBroke: // the send's own fault is kept already
    case ConnectionEnd::Unknown:
        break;
    }
    return LinkDrop::Unknown;
}
} // namespace

// What the decoder asks of the link, on the reader thread: the handshake's
// queries go straight out (StateLock released), the facts are handed over.
class DeviceLink::Decoding : public DecoderEvents {
  public:
    explicit Decoding(DeviceLink& link) : link_(link) {}

    void Send(const Bytes& query) override { link_.Transmit(query); }

    void EntryAdded(int index) override {
        const CardEntry entry = link_.state_->CardEntries[size_t(index)];
        const uint32_t generation = link_.state_->CardListGeneration;
        link_.Deliver([this, index, entry, generation](LinkEvents& events) {
            if (link_.ListingGeneration() == generation)
                events.EntryAdded(index, entry);
        });
    }

    void ReportChanged() override {
        link_.Deliver([](LinkEvents& events) { events.ReportChanged(); });
    }

    void FreeSpaceChanged() override {
        link_.Deliver([](LinkEvents& events) { events.FreeSpaceChanged(); });
    }

  private:
    DeviceLink& link_;
};

DeviceLink::DeviceLink(LinkEvents* events)
    : state_(std::make_unique<StateRecord>()), decoding_(std::make_unique<Decoding>(*this)),
      events_(events) {
    client_.OnReceive = [this](const char* bytes, int count) {
        ReceivePiece(*state_, *decoding_, bytes, count);
    };
}

DeviceLink::~DeviceLink() {
    Shutdown();
}

template <class Delivery> void DeviceLink::Deliver(Delivery&& deliver) {
    if (!events_)
        return;
    // Qt's event queue hands the delivery over; posting it under a lock of
    // our own, which the receiving thread takes before it reads any of it,
    // makes that hand-over one a thread checker sees as well (Qt's own lock
    // is not built for it), at the cost of a lock nobody waits for. The lock
    // is reached without the delivery's captures.
    static std::mutex handOver;
    const std::lock_guard posting(handOver);
    QMetaObject::invokeMethod(
        &deliveries_,
        [this, deliver = std::forward<Delivery>(deliver)] {
            { const std::lock_guard received(handOver); }
            deliver(*events_);
        },
        Qt::QueuedConnection);
}

void DeviceLink::DeliverListingCleared(uint32_t generation) {
    Deliver([this, generation](LinkEvents& events) {
        if (ListingGeneration() == generation)
            events.ListingCleared();
    });
}

void DeviceLink::SetAckBound(std::chrono::milliseconds bound) {
    ackBound_ = bound;
    client_.SendBound = bound;
}

void DeviceLink::SetConnectTimeout(std::chrono::milliseconds timeout) {
    client_.ConnectTimeout = timeout;
}

void DeviceLink::Shutdown() {
    lockWatch_.reset();
    StopReader();
    client_.CloseForGood();
    reader_.reset();
}

void DeviceLink::SetStatus(LinkStatus status, std::optional<LinkFault> cause) {
    const LinkStatus before = status_.exchange(status);
    // Wakes an acknowledgement wait on a connection that has gone, and the
    // waits for a change, which find the new status.
    MarkConnection(*state_, status == LinkStatus::Up ? connections_.load() : 0);
    if (before != status)
        Deliver([status, cause = std::move(cause)](LinkEvents& events) {
            events.StatusChanged(status, cause);
        });
}

void DeviceLink::KeepFault(const LinkFault& fault) {
    std::lock_guard lock(state_->StateLock);
    if (!lastFault_)
        lastFault_ = fault;
}

void DeviceLink::MarkDown(LinkDrop drop) {
    // Unless the program ended the connection over a reply or a send, or
    // gave it up to another program, the controller did, or the connection
    // broke.
    KeepFault({.kind = LinkFaultKind::LinkLost, .drop = drop});
    {
        std::lock_guard lock(state_->StateLock);
        state_->ProtoState = psStart; // nothing is ready until the next handshake
    }
    SetStatus(LinkStatus::Down, LastFault());
    client_.SetActive(false); // a reader blocked in its receive returns at once
}

bool DeviceLink::OpenLink() {
    SetStatus(LinkStatus::Connecting);
    {
        std::lock_guard lock(state_->StateLock);
        state_->RxLine.clear();
        state_->Reply.clear();
    }
    client_.SetActive(true);
    const bool connected = client_.Connected();
    if (connected) {
        {
            // The handshake ends with a listing of the whole card.
            std::lock_guard lock(state_->StateLock);
            lastFault_.reset();
            ResetListing(*state_, psSerial);
            state_->Report.complete = false;
            DeliverListingCleared(state_->CardListGeneration);
        }
        ++connections_;
        SetStatus(LinkStatus::Up);
    } else {
        const LinkFault fault =
            client_.ConnectOutcome() == ConnectResult::NoAnswer
                ? LinkFault{.kind = LinkFaultKind::NoAnswer, .bound = client_.ConnectTimeout}
                : LinkFault{.kind = LinkFaultKind::ConnectionRefused};
        {
            std::lock_guard lock(state_->StateLock);
            lastFault_ = fault;
        }
        SetStatus(LinkStatus::Down, fault);
    }
    Transmit(Protocol::CmdSerial); // lost when the connect failed
    std::lock_guard lock(state_->StateLock);
    state_->ProtoState = psSerial;
    state_->Reply.clear();
    return connected;
}

void DeviceLink::Execute(ReaderThread& reader) {
    auto pause = FirstRetryPause;
    for (bool first = true; reader.Running; first = false) {
        // Idle: the program closed the connection itself.
        ReceiveResult received = ReceiveResult::Idle;
        if (!first) {
            // Given up to another program, the link connects as soon as that
            // one is done, without the pause.
            if (!TakenByOther()) {
                reader.PauseBriefly(pause);
                pause = std::min(pause * 2, LongestRetryPause);
            }
            if (!reader.Running)
                break;
            client_.SetActive(false); // a fresh socket for the next connect
        }
        if (WaitWhileTaken(reader)) {
            pause = FirstRetryPause;
            if (!reader.Running)
                break;
        }
        try {
            if (!OpenLink())
                continue;
            // A program that took the lock during the connect, before the
            // lock watch could find this link up.
            if (const auto taker = OtherHolder()) {
                KeepTaken(*taker);
                continue;
            }
            const auto connectedAt = std::chrono::steady_clock::now();
            while (reader.Running && (received = client_.ReceiveLine()) == ReceiveResult::Piece) {
            }
            // Only a connection that lasted starts the schedule over: two
            // programs on other machines that take the controller from each
            // other soon come to doing so once per longest pause.
            if (std::chrono::steady_clock::now() - connectedAt >= LastingConnection)
                pause = FirstRetryPause;
        } catch (const ConversionError& error) {
            // A controller that keeps answering the same bad value is asked
            // again only after the longest pause.
            KeepBadReply(error);
            pause = LongestRetryPause;
        }
        if (reader.Running)
            MarkDown(received == ReceiveResult::Ended ? DropOf(client_.LastEnd())
                                                      : LinkDrop::Unknown);
    }
}

void DeviceLink::KeepBadReply(const ConversionError& error) {
    std::lock_guard lock(state_->StateLock);
    // The reply that failed is still the one being dispatched.
    if (!lastFault_)
        lastFault_ = LinkFault{.kind = LinkFaultKind::BadReply,
                               .badReply = BadReply{state_->Reply, error.text()}};
}

std::optional<LinkFault> DeviceLink::LastFault() const {
    std::lock_guard lock(state_->StateLock);
    return lastFault_;
}

std::optional<LockHolder> DeviceLink::OtherHolder() const {
    if (!yieldToOthers_)
        return std::nullopt;
    if (auto here = ControllerLock::OtherHolderAt(host_, port_))
        return here;
    return holderElsewhere_ ? holderElsewhere_(host_, port_) : std::nullopt;
}

bool DeviceLink::TakenByOther() const {
    return OtherHolder().has_value();
}

void DeviceLink::KeepTaken(const LockHolder& taker) {
    LinkFault fault{.kind = LinkFaultKind::LinkLost, .drop = LinkDrop::TakenByOther};
    if (taker.pid != 0) // named once it has written its lines
        fault.holder = taker;
    KeepFault(fault);
}

bool DeviceLink::WaitWhileTaken(ReaderThread& reader) {
    if (!TakenByOther())
        return false;
    SetStatus(LinkStatus::Busy);
    do
        reader.PauseBriefly(TakenPoll);
    while (reader.Running && TakenByOther());
    return true;
}

void DeviceLink::YieldToOtherPrograms(
    std::function<std::optional<LockHolder>(const Bytes& host, int32_t port)> elsewhere) {
    yieldToOthers_ = true;
    holderElsewhere_ = std::move(elsewhere);
    lockWatch_ = std::make_unique<ControllerLockWatch>(
        [this](const LockHolder& taker) { YieldToTaker(taker); });
}

void DeviceLink::YieldToTaker(const LockHolder& taker) {
    owner_.Check();
    if (status_ != LinkStatus::Up)
        return;
    // The controller keeps only its newest connection: staying connected
    // would take it back from the other program.
    KeepTaken(taker);
    SetStatus(LinkStatus::Busy);
    client_.SetActive(false);
}

std::unique_ptr<ReaderThread> DeviceLink::CreateReader() {
    return std::make_unique<ReaderThread>([this](ReaderThread& reader) { Execute(reader); });
}

void DeviceLink::StartReader() {
    assert(!reader_ && "one reader at a time");
    if (lockWatch_)
        lockWatch_->Watch(host_, port_);
    reader_ = CreateReader();
    reader_->Start();
}

void DeviceLink::Address(const Bytes& host, int32_t port) {
    host_ = host;
    port_ = port;
    client_.SetRemoteHost(host);
    client_.SetRemotePort(Bytes::number(port));
}

void DeviceLink::Open(const Bytes& host, int32_t port) {
    owner_.Check();
    Address(host, port);
    {
        std::lock_guard lock(state_->StateLock);
        state_->Report.freeBytes.reset(); // no figure until the controller gives one
    }
    SetStatus(LinkStatus::Connecting);
    StartReader();
}

void DeviceLink::StopReader() {
    if (reader_ && !reader_->Finished())
        reader_->Terminate();
}

void DeviceLink::Readdress(const Bytes& host, int32_t port) {
    owner_.Check();
    // The old reader reads the address while it waits for another program:
    // it is changed only once that reader is gone.
    EndReader();
    Address(host, port);
    // For another controller the listing is emptied now, not when the new
    // connection is up: what the old one listed is not shown as the new
    // one's meanwhile. The request is lost on the closed link.
    RequestListing();
    StartReader();
}

void DeviceLink::EndReader() {
    {
        std::lock_guard lock(state_->StateLock);
        lastFault_.reset(); // the program closes it, for no fault
    }
    SetStatus(LinkStatus::Down);
    client_.SetActive(false);
    StopReader();
    // The closed link makes the old reader's receive return at once; joining
    // it here guarantees only one reader ever receives.
    reader_.reset();
    client_.SetActive(false); // what a reader late to its connect opened
}

void DeviceLink::Reconnect() {
    owner_.Check();
    EndReader();
    StartReader();
}

std::optional<LinkFault> DeviceLink::Transmit(std::span<const std::string_view> sends) {
    if (!Up())
        return DownFault(); // nothing is sent on a down link
    const SendResult result = client_.SendEach(sends);
    if (result == SendResult::Sent)
        return std::nullopt;
    // The client has broken the connection, so the reader's receive ends and
    // the reader marks the link down and connects afresh.
    LinkFault fault{.kind = LinkFaultKind::SendIncomplete}; // Failed
    if (result == SendResult::NotConnected)
        fault.kind = LinkFaultKind::LinkLost;
    else if (result == SendResult::TimedOut)
        fault.bound = client_.SendBound.load();
    KeepFault(fault);
    SetStatus(LinkStatus::Down, LastFault());
    return fault;
}

void DeviceLink::SendOrThrow(std::span<const std::string_view> sends) {
    if (const auto fault = Transmit(sends))
        throw LinkFailure(*fault);
}

void DeviceLink::Send(const Bytes& bytes) {
    const std::string_view view(bytes.constData(), size_t(bytes.size()));
    SendOrThrow({&view, 1});
}

void DeviceLink::SendAwaitingAck(const Bytes& bytes, const WaitTurn& turn) {
    owner_.Check();
    ClearAck(*state_);
    Send(bytes);
    try {
        WaitForAck(*state_, ackBound_, turn);
    } catch (const LinkFailure& failure) {
        if (failure.Kind() == LinkFaultKind::LinkLost)
            throw LinkFailure(DownFault());
        throw;
    }
}

void DeviceLink::SendBody(UploadBodyPieces& pieces, bool paced, const BodyProgress& progress) {
    owner_.Check();
    if (paced && Firmware(state_->FirmwareNo).Acknowledges())
        SendPacedBody(pieces, progress);
    else
        SendBodyBackToBack(pieces, progress);
}

void DeviceLink::SendBodyBackToBack(UploadBodyPieces& pieces, const BodyProgress& progress) {
    // Taking the connection's turn, and calling back, cost more than sending
    // a short line: a run of lines shares them.
    std::array<std::string_view, BodyRunSends> run;
    int64_t sent = 0;
    for (Bytes piece = pieces.Next(); !piece.isEmpty(); piece = pieces.Next()) {
        for (qsizetype at = 0; at < piece.size();) {
            size_t count = 0;
            qsizetype runBytes = 0;
            while (count < run.size() && runBytes < BodyRunBytes && at < piece.size()) {
                run[count] = NextBodySend(piece, at);
                at += qsizetype(run[count].size());
                runBytes += qsizetype(run[count].size());
                ++count;
            }
            SendOrThrow({run.data(), count});
            sent += runBytes;
            progress(sent);
        }
    }
}

void DeviceLink::SendPacedBody(UploadBodyPieces& pieces, const BodyProgress& progress) {
    using Clock = PacedBody::Clock;
    PacedBody body;
    bool allQueued = false;
    // Keeps enough lines queued that the reader does not run dry between two
    // looks of this thread; the file is read with the lock released.
    const auto queueMore = [&] {
        qsizetype queued = 0;
        {
            std::lock_guard lock(state_->StateLock);
            queued = body.Queued();
        }
        std::vector<Bytes> more;
        while (!allQueued && queued < PacedBodyQueued) {
            more.push_back(pieces.Next());
            allQueued = more.back().isEmpty();
            queued += more.back().size();
        }
        std::lock_guard lock(state_->StateLock);
        for (const Bytes& piece : more)
            body.Add(piece);
        if (allQueued)
            body.NoMorePieces();
    };
    queueMore();
    // An acknowledgement can only come on the connection the body goes out on.
    const uint64_t connection = state_->UpConnection;
    if (connection == 0)
        throw LinkFailure(DownFault());
    {
        std::lock_guard lock(state_->StateLock);
        state_->Pacing = &body;
    }
    // However the body ends, the reader sends no more of it.
    const auto detach = qScopeGuard([this] {
        std::lock_guard lock(state_->StateLock);
        state_->Pacing = nullptr;
    });
    for (;;) {
        std::optional<Bytes> line;
        bool done = false;
        Clock::time_point lastProgress;
        int64_t sent = 0;
        {
            std::lock_guard lock(state_->StateLock);
            body.AttentionSeen();
            line = body.TakeOperatorLine();
            done = body.Done();
            lastProgress = body.LastProgress();
            sent = body.Sent();
        }
        if (line) {
            // The first line, or the next one after the reader found none
            // queued; the share shown counts it, whatever the reader does next.
            Send(*line);
            {
                std::lock_guard lock(state_->StateLock);
                body.OperatorSent(Clock::now());
            }
            progress(sent);
            continue;
        }
        progress(sent);
        if (done)
            return;
        const auto deadline = lastProgress + ackBound_;
        const auto now = Clock::now();
        if (now >= deadline)
            throw LinkFailure({.kind = LinkFaultKind::NoAcknowledgement, .bound = ackBound_});
        bool down = false;
        {
            std::unique_lock lock(state_->AckMutex);
            state_->AckChanged.wait_until(lock, std::min(deadline, now + ProgressInterval), [&] {
                down = state_->UpConnection != connection;
                return down || body.Attention();
            });
        }
        if (down)
            throw LinkFailure(DownFault());
        queueMore();
    }
}

LinkFault DeviceLink::DownFault() const {
    // A send that failed, the reader's or this thread's, or how the
    // connection went, is why.
    const std::optional<LinkFault> fault = LastFault();
    if (fault &&
        (fault->kind == LinkFaultKind::SendIncomplete || fault->kind == LinkFaultKind::LinkLost))
        return *fault;
    return {.kind = LinkFaultKind::LinkLost};
}

void DeviceLink::RequestListing() {
    owner_.Check();
    {
        // The listing and the decoder's listing state are reset together,
        // so the listing always meets the reset state.
        std::lock_guard lock(state_->StateLock);
        ResetListing(*state_, psListing);
    }
    if (events_)
        events_->ListingCleared();
    Transmit(Protocol::CmdListing);
}

TProtoState DeviceLink::Stage() const {
    std::lock_guard lock(state_->StateLock);
    return state_->ProtoState;
}

bool DeviceLink::Ready() const {
    std::lock_guard lock(state_->StateLock);
    return LinkReady(*state_);
}

uint64_t DeviceLink::Changes() const {
    return state_->Changes;
}

void DeviceLink::WaitForChange(uint64_t seen, std::chrono::milliseconds atMost) const {
    ::WaitForChange(*state_, seen, std::chrono::steady_clock::now() + atMost);
}

template <class Done> bool DeviceLink::WaitWithinAckBound(Done&& done) {
    owner_.Check();
    const auto deadline = std::chrono::steady_clock::now() + ackBound_;
    for (;;) {
        const uint64_t seen = state_->Changes;
        if (!Up())
            return false;
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::WaitForChange(*state_, seen, deadline);
    }
}

bool DeviceLink::WaitForListing() {
    return WaitWithinAckBound([this] { return Ready(); });
}

bool DeviceLink::WaitForFreeSpace() {
    return WaitWithinAckBound([this] {
        std::lock_guard lock(state_->StateLock);
        return !state_->FreeSpaceDue && state_->QueryToSend.isEmpty() && !state_->QuerySending;
    });
}

ControllerReport DeviceLink::Report() const {
    std::lock_guard lock(state_->StateLock);
    return state_->Report;
}

uint32_t DeviceLink::ListingGeneration() const {
    std::lock_guard lock(state_->StateLock);
    return state_->CardListGeneration;
}

CardListingSnapshot DeviceLink::Listing() const {
    std::lock_guard lock(state_->StateLock);
    CardListingSnapshot listing;
    listing.generation = state_->CardListGeneration;
    listing.lastStart = state_->LastListingStart;
    listing.lastDropped = state_->LastListingDropped;
    listing.complete = state_->ProtoState == psReady;
    listing.entries.reserve(state_->CardLineCount);
    for (int i = 0; i < state_->CardLineCount; ++i)
        listing.entries.append(state_->CardEntries[size_t(i)]);
    return listing;
}
