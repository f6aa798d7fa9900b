#include "journal/shop_lease.h"

#include "journal/postgres_connection.h"

#include <QCoreApplication>

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Whether a server found away at `since` is not to be asked yet.
bool StillAway(const std::optional<Clock::time_point>& since) {
    return since && Clock::now() - *since < ShopLease::AskAgainAfter;
}

// The lease's lock: one number per controller, from its key.
constexpr const char* LockKey = "hashtextextended($1, 0)";

// The server gives up a silent PC on its own side too, so that a lease
// held from a PC gone from the network is freed.
QByteArray ServerKeepAlive() {
    using Shop = ShopDatabase;
    return QByteArray("SET tcp_keepalives_idle = ") +
           QByteArray::number(qlonglong(Shop::KeepAliveIdle.count())) +
           "; SET tcp_keepalives_interval = " +
           QByteArray::number(qlonglong(Shop::KeepAliveInterval.count())) +
           "; SET tcp_keepalives_count = " + QByteArray::number(Shop::KeepAliveCount);
}

// The server's start, as the lease's row keeps it.
constexpr const char* ServerStarted =
    "(extract(epoch FROM pg_postmaster_start_time()) * 1000)::bigint";

// How often a program that found a lease cut off by a restart looks again.
constexpr std::chrono::milliseconds CutOffLook{250};

bool Answers(PostgresConnection& session) {
    try {
        session.Execute("SELECT 1");
        return true;
    } catch (const PostgresError&) {
        return false;
    }
}

} // namespace

ShopLease::ShopLease(ShopDatabase database, QString pc, QString program)
    : database_(std::move(database)), pc_(std::move(pc)), program_(std::move(program)) {}

ShopLease::~ShopLease() {
    Release();
}

void ShopLease::StopKeeper() {
    if (!keeper_.joinable())
        return;
    {
        const std::lock_guard lock(sessionLock_);
        keeperStop_ = true;
    }
    keeperWake_.notify_all();
    keeper_.join();
    keeperStop_ = false;
}

void ShopLease::Keep() {
    std::unique_lock lock(sessionLock_);
    while (!keeperWake_.wait_for(lock, KeeperLook, [this] { return keeperStop_; })) {
        if (session_ && Answers(*session_))
            continue;
        // The server restarted, or its connection broke: a new session takes
        // the lock again before another program's grace runs out.
        session_.reset();
        ownBackend_ = 0;
        try {
            PostgresConnection& session = Session();
            const bool taken =
                session
                    .Run((QByteArray("SELECT pg_try_advisory_lock(") + LockKey + ")").constData(),
                         PostgresParameters().Add(held_))
                    .Text(0, 0) == QLatin1String("t");
            if (taken)
                WriteHolder(session, held_);
        } catch (const PostgresError&) {
            session_.reset(); // not up yet: looked at again in a moment
            ownBackend_ = 0;
        }
    }
}

JournalFault ShopLease::Fault(const QString& reason) const {
    return {.kind = JournalFaultKind::ShopAway,
            .path = database_.Name(),
            .reason = reason,
            .keptAs = {}};
}

PostgresConnection& ShopLease::Session() {
    if (session_ && session_->Lost()) {
        session_.reset();
        ownBackend_ = 0;
    }
    if (!session_) {
        session_ = std::make_unique<PostgresConnection>(database_.Options());
        session_->Execute(ServerKeepAlive().constData());
        ownBackend_ = session_->Run("SELECT pg_backend_pid()").Integer(0, 0);
    }
    return *session_;
}

LeaseTaking ShopLease::Take(const QString& controller, std::chrono::milliseconds wait) {
    // The lock is ours only while our session lives, and the server may have
    // ended it (a network gone past the keep-alive, an administrator) with no
    // word to us: ask it, or another PC may have the controller beside us.
    {
        const std::lock_guard lock(sessionLock_);
        if (held_ == controller && session_ && Answers(*session_))
            return {};
    }
    Release();
    if (database_.Problem())
        return {
            .outcome = LeaseTaking::Outcome::Away, .holder = {}, .fault = database_.ProblemFault()};
    // A session the server ended while it sat idle (restarted, say) shows it
    // only when used: it is made anew once, as the journal's connection is.
    if (StillAway(awaySince_))
        return {.outcome = LeaseTaking::Outcome::Away, .holder = {}, .fault = Fault({})};
    for (bool fresh = !session_ || session_->Lost();; fresh = true) {
        try {
            LeaseTaking taking = TakeOn(Session(), controller, wait);
            awaySince_.reset();
            return taking;
        } catch (const PostgresError& error) {
            session_.reset(); // whatever it held goes with it
            ownBackend_ = 0;
            if (!error.lost || fresh) {
                if (error.lost)
                    awaySince_ = Clock::now();
                return {.outcome = LeaseTaking::Outcome::Away,
                        .holder = {},
                        .fault = Fault(error.message)};
            }
        }
    }
}

LeaseTaking ShopLease::TakeOn(PostgresConnection& session, const QString& controller,
                              std::chrono::milliseconds wait) {
    const PostgresParameters key = PostgresParameters().Add(controller);
    bool taken =
        session.Run((QByteArray("SELECT pg_try_advisory_lock(") + LockKey + ")").constData(), key)
            .Text(0, 0) == QLatin1String("t");
    if (!taken && wait.count() > 0) {
        // The server wakes the wait as soon as the holder lets go.
        session.Execute(
            ("SET lock_timeout = " + QByteArray::number(qlonglong(wait.count()))).constData());
        try {
            session.Run((QByteArray("SELECT pg_advisory_lock(") + LockKey + ")").constData(), key);
            taken = true;
        } catch (const PostgresError& error) {
            if (error.lost || error.state != "55P03") // lock_not_available
                throw;
        }
        session.Execute("SET lock_timeout = 0");
    }
    if (!taken)
        return {.outcome = LeaseTaking::Outcome::HeldElsewhere,
                .holder = HolderOn(session, controller, ownBackend_).value_or(LeaseHolder{}),
                .fault = {}};
    if (const auto cutOff = CutOffByRestart(session, controller)) {
        Unlock(session, controller);
        if (wait <= CutOffLook)
            return {.outcome = LeaseTaking::Outcome::HeldElsewhere, .holder = cutOff, .fault = {}};
        std::this_thread::sleep_for(CutOffLook);
        return TakeOn(session, controller, wait - CutOffLook);
    }
    heldSince_ = QDateTime::currentDateTime();
    WriteHolder(session, controller);
    held_ = controller;
    keeper_ = std::thread([this] { Keep(); });
    return {};
}

std::optional<LeaseHolder> ShopLease::CutOffByRestart(PostgresConnection& session,
                                                      const QString& controller) {
    const PostgresRows rows = session.Run(
        (QByteArray("SELECT pc, program, pid, since_ms, since_offset FROM controller_leases"
                    " WHERE controller = $1 AND server_started_ms <> ") +
         ServerStarted +
         " AND now() - pg_postmaster_start_time() < make_interval(secs => $2)"
         " AND NOT (pc = $3 AND pid = $4)")
            .constData(),
        PostgresParameters()
            .Add(controller)
            .Add(int64_t(RestartGrace.count()))
            .Add(pc_)
            .Add(int64_t(QCoreApplication::applicationPid())));
    if (rows.Count() == 0)
        return std::nullopt;
    return LeaseHolder{.pc = rows.Text(0, 0),
                       .program = rows.Text(0, 1),
                       .pid = rows.Integer(0, 2),
                       .since = QDateTime::fromMSecsSinceEpoch(
                           rows.Integer(0, 3), Qt::OffsetFromUTC, int(rows.Integer(0, 4)))};
}

void ShopLease::WriteHolder(PostgresConnection& session, const QString& controller) {
    session.Run((QByteArray("INSERT INTO controller_leases"
                            " (controller, pc, program, pid, backend, since_ms, since_offset,"
                            " server_started_ms)"
                            " VALUES ($1, $2, $3, $4, pg_backend_pid(), $5, $6, ") +
                 ServerStarted +
                 ") ON CONFLICT (controller) DO UPDATE SET pc = excluded.pc,"
                 " program = excluded.program, pid = excluded.pid, backend = excluded.backend,"
                 " since_ms = excluded.since_ms, since_offset = excluded.since_offset,"
                 " server_started_ms = excluded.server_started_ms")
                    .constData(),
                PostgresParameters()
                    .Add(controller)
                    .Add(pc_)
                    .Add(program_)
                    .Add(int64_t(QCoreApplication::applicationPid()))
                    .Add(heldSince_.toMSecsSinceEpoch())
                    .Add(int64_t(heldSince_.offsetFromUtc())));
}

void ShopLease::Unlock(PostgresConnection& session, const QString& controller) {
    session.Run((QByteArray("SELECT pg_advisory_unlock(") + LockKey + ")").constData(),
                PostgresParameters().Add(controller));
}

void ShopLease::Release() {
    StopKeeper();
    if (held_.isEmpty())
        return;
    const QString controller = std::exchange(held_, QString());
    if (!session_ || session_->Lost())
        return;
    try {
        // Let go on purpose: no program waits for this one to take it back.
        session_->Run("DELETE FROM controller_leases WHERE controller = $1"
                      " AND backend = pg_backend_pid()",
                      PostgresParameters().Add(controller));
        Unlock(*session_, controller);
    } catch (const PostgresError&) {
        session_.reset(); // its end frees the lock
        ownBackend_ = 0;
    }
}

std::optional<LeaseHolder> ShopLease::HolderOn(PostgresConnection& connection,
                                               const QString& controller, int64_t ownBackend) {
    // The row names the holder only while its session holds the lock.
    const PostgresRows rows = connection.Run(
        (QByteArray("SELECT l.pid, c.backend = l.pid, c.pc, c.program, c.pid, c.since_ms,"
                    " c.since_offset FROM pg_locks l LEFT JOIN controller_leases c"
                    " ON c.controller = $1"
                    " WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1"
                    " AND ((l.classid::bigint << 32) | l.objid::bigint) = ") +
         LockKey + " AND l.pid <> pg_backend_pid() AND l.pid <> $2")
            .constData(),
        PostgresParameters().Add(controller).Add(ownBackend));
    if (rows.Count() == 0)
        return std::nullopt;
    LeaseHolder holder;
    if (rows.Text(0, 1) == QLatin1String("t")) {
        holder.pc = rows.Text(0, 2);
        holder.program = rows.Text(0, 3);
        holder.pid = rows.Integer(0, 4);
        holder.since = QDateTime::fromMSecsSinceEpoch(rows.Integer(0, 5), Qt::OffsetFromUTC,
                                                      int(rows.Integer(0, 6)));
    }
    return holder;
}

std::optional<LeaseHolder> ShopLease::OtherHolder(const QString& controller) {
    if (database_.Problem())
        return std::nullopt;
    const std::lock_guard lock(lookLock_);
    // Its connection too is made anew once when the server ended it idle:
    // else the first look after a restart would find the lease free.
    if (StillAway(lookAwaySince_))
        return std::nullopt;
    for (bool fresh = !look_ || look_->Lost();; fresh = true) {
        try {
            if (look_ && look_->Lost())
                look_.reset();
            if (!look_)
                look_ = std::make_unique<PostgresConnection>(database_.Options());
            lookAwaySince_.reset();
            return HolderOn(*look_, controller, ownBackend_);
        } catch (const PostgresError& error) {
            look_.reset();
            if (!error.lost || fresh) {
                if (error.lost)
                    lookAwaySince_ = Clock::now();
                return std::nullopt;
            }
        }
    }
}
