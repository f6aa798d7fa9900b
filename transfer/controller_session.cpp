#include "transfer/controller_session.h"

#include "link/controller_key.h"

#include <algorithm>

namespace {

using Clock = LinkReadiness::Clock;

// The wait wakes as the link becomes ready or its connection comes or goes;
// it looks again at this step too, for what the readiness rules judge by
// the clock (a handshake that takes too long).
constexpr std::chrono::milliseconds ReadinessPoll{5};

// A connect ends within the connect timeout; a little more lets its outcome show.
constexpr std::chrono::seconds ConnectOutcomeMargin{1};

LinkFault InUseFault(const ControllerLock& lock) {
    std::optional<LockHolder> holder = lock.OtherHolder();
    if (holder && holder->pid == 0)
        holder.reset(); // it has not written its name yet
    return {.kind = LinkFaultKind::InUse, .holder = holder};
}

// The lease's holder as the lock's holders are named.
LockHolder HolderOf(const LeaseHolder& holder) {
    return {.program = holder.program, .pid = holder.pid, .since = holder.since, .pc = holder.pc};
}

} // namespace

ControllerSession::ControllerSession(OperatorPort& operatorPort, const Options& options)
    : link_(options.events), cards_(link_, operatorPort, options.journaling),
      readiness_(options.handshakeBound) {
    if (const DeliveryJournal* journal = options.journaling.journal;
        journal && journal->Shop().IsSet())
        lease_ = std::make_unique<ShopLease>(journal->Shop(), journal->Pc(), journal->Program());
    if (options.yieldToOtherPrograms) {
        std::function<std::optional<LockHolder>(const Bytes&, int32_t)> elsewhere;
        if (lease_)
            elsewhere = [lease = lease_.get()](const Bytes& host,
                                               int32_t port) -> std::optional<LockHolder> {
                const auto holder = lease->OtherHolder(ControllerKey(host, port));
                return holder ? std::optional(HolderOf(*holder)) : std::nullopt;
            };
        link_.YieldToOtherPrograms(std::move(elsewhere));
    }
}

ControllerSession::~ControllerSession() {
    // The reader may hand over to the events' receiver until it has ended.
    link_.Shutdown();
}

void ControllerSession::SetAddress(const Bytes& host, int32_t port) {
    host_ = host;
    port_ = port;
    cards_.SetAddress(ToUnicode(host), port);
}

void ControllerSession::Open() {
    readiness_.StartOver();
    link_.Open(host_, port_);
    opened_ = true;
}

void ControllerSession::Readdress(const Bytes& host, int32_t port) {
    Release();
    SetAddress(host, port);
    if (!opened_)
        return;
    readiness_.StartOver();
    link_.Readdress(host, port);
}

ControllerLock& ControllerSession::Lock() {
    if (!lock_ || lock_->Path() != ControllerLock::PathFor(host_, port_))
        lock_ = std::make_unique<ControllerLock>(host_, port_);
    return *lock_;
}

void ControllerSession::Take(std::chrono::milliseconds wait) {
    const auto start = std::chrono::steady_clock::now();
    ControllerLock& lock = Lock();
    if (!lock.Held() && !lock.Take(wait))
        throw LinkFailure(InUseFault(lock));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    TakeLease(std::max(wait - waited, std::chrono::milliseconds(0)));
}

void ControllerSession::TakeLease(std::chrono::milliseconds wait) {
    if (!lease_)
        return;
    // Asked also when it is held: the server may have ended its session.
    const LeaseTaking taking = lease_->Take(ControllerKey(host_, port_), wait);
    if (taking.outcome != LeaseTaking::Outcome::HeldElsewhere)
        return;
    Release();
    std::optional<LockHolder> holder = HolderOf(taking.holder.value_or(LeaseHolder{}));
    if (holder->pid == 0)
        holder.reset(); // it has not written its name yet
    throw LinkFailure({.kind = LinkFaultKind::InUse, .holder = holder});
}

void ControllerSession::ReleaseLease() {
    if (lease_)
        lease_->Release();
}

void ControllerSession::Release() {
    ReleaseLease();
    if (lock_)
        lock_->Release();
}

bool ControllerSession::Held() const {
    return lock_ && lock_->Held();
}

void ControllerSession::RequireHeld(const TransferLock& hold) {
    if (hold.Refused())
        throw LinkFailure(InUseFault(Lock()));
}

LinkObservation ControllerSession::Observe() const {
    const ControllerReport report = link_.Report();
    return {.status = link_.Status(),
            .connections = link_.ConnectionCount(),
            .ready = link_.Ready(),
            .acknowledges = report.firmware.Acknowledges(),
            .freeSpaceAnswered = report.freeSpaceAnswered,
            .lastFault = link_.LastFault(),
            .ackBound = link_.AckBound()};
}

Readiness ControllerSession::LookAtReadiness() {
    const Readiness readiness = readiness_.Look(Observe(), Clock::now());
    if (readiness.reconnect) {
        link_.Reconnect();
        readiness_.StartOver();
    }
    return readiness;
}

void ControllerSession::AwaitReady() {
    const auto connectEnd = Clock::now() + link_.ConnectTimeout() + ConnectOutcomeMargin;
    for (;;) {
        const uint64_t seen = link_.Changes();
        const Readiness readiness = readiness_.Look(Observe(), Clock::now());
        if (readiness.state == ReadinessState::Ready)
            return;
        if (readiness.state == ReadinessState::Failed)
            throw LinkFailure(*readiness.fault);
        if (link_.Status() != LinkStatus::Up && Clock::now() >= connectEnd)
            throw LinkFailure({.kind = LinkFaultKind::NoAnswer, .bound = link_.ConnectTimeout()});
        link_.WaitForChange(seen, ReadinessPoll);
    }
}

void ControllerSession::RequireFirmware(FirmwareFeature feature) const {
    ::RequireFirmware(link_.Report().firmware, feature);
}

void ControllerSession::AwaitListing() {
    if (link_.WaitForListing())
        return;
    if (!link_.Up())
        throw LinkFailure({.kind = LinkFaultKind::LinkLost});
    throw ListingNotCome();
}

QList<FileOutcome> ControllerSession::UploadFilesAndList(const QStringList& paths,
                                                         const UploadAllOptions& options) {
    QList<FileOutcome> outcomes = cards_.UploadFiles(paths, options);
    AwaitListing();
    return outcomes;
}

namespace {

std::optional<int> CardFileIndex(const QList<CardEntry>& entries, const Bytes& name) {
    const Bytes wanted = Trim(name);
    for (int i = 0; i < entries.size(); ++i)
        if (Trim(entries[i].name) == wanted)
            return i;
    return std::nullopt;
}

} // namespace

CardFileDeletion ControllerSession::DeleteCardFile(const Bytes& name) {
    const auto index = CardFileIndex(link_.Listing().entries, name);
    // The firmware is asked first: a card file that is not there is nothing to it.
    cards_.DeleteListedFile(index.value_or(-1));
    if (!index)
        return CardFileDeletion::NotOnCard;
    AwaitListing();
    return CardFileIndex(link_.Listing().entries, name) ? CardFileDeletion::StillOnCard
                                                        : CardFileDeletion::Deleted;
}

qsizetype ControllerSession::DeleteEveryCardFile() {
    cards_.DeleteAllFiles();
    AwaitListing();
    return link_.Listing().entries.size();
}

void ControllerSession::UploadLabelAndList(const QString& path) {
    cards_.UploadLabel(path);
    cards_.RefreshCardList();
    AwaitListing();
}

std::optional<CardListingSnapshot> ControllerSession::LastWholeListing() {
    constexpr int Attempts = 5;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const CardListingSnapshot listing = link_.Listing();
        if (listing.complete)
            return listing;
        const auto deadline = Clock::now() + link_.AckBound();
        for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
            const uint64_t seen = link_.Changes();
            if (link_.Ready())
                break;
            link_.WaitForChange(seen, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        }
    }
    return std::nullopt;
}

bool ControllerSession::SendReadyFiles(WatchedFiles& watch, const QString& folder,
                                       const UploadAllOptions& options,
                                       WatchedFiles::Clock::time_point now, OperatorPort& console,
                                       const WatchReport& report, const RefusalRecord& record) {
    return ::SendReadyFiles(watch, cards_, link_, folder, options, now, console, report, record);
}
