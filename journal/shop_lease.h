#pragma once
// One program of the whole shop at a time talks to a controller: the
// controller keeps only its newest connection, so a PC connecting breaks
// another PC's upload. Before taking a controller a program takes its lease
// in the shop's database: an advisory lock held by a database session of
// its own, so that a PC that ends, crashes or leaves the network frees it
// when the server ends that session (at once for a closed connection,
// within ShopDatabase::KeepAliveBound for a silent one). Beside the lock a
// row names the holder for the programs that wait.
//
// A restart of the server drops every lock, also that of a program in the
// middle of an upload: while it holds the lease, a keeper looks at its
// session every KeeperLook and takes the lease again as soon as the server
// answers, and for RestartGrace after a restart a program that finds the
// lease free still leaves it to the holder that the restart cut off.
#include "journal/journal_fault.h"
#include "journal/shop_database.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class PostgresConnection;

// Who has a controller by its lease.
struct LeaseHolder {
    QString pc;
    QString program;
    qint64 pid = 0; // 0: it has not written its name yet
    QDateTime since{};
};

struct LeaseTaking {
    enum class Outcome {
        Taken,
        HeldElsewhere, // another program has it: holder
        Away,          // the shop's server cannot be had: fault
    } outcome = Outcome::Taken;
    std::optional<LeaseHolder> holder;
    std::optional<JournalFault> fault;
};

class ShopLease {
  public:
    // A server found away is asked again only after this: each transfer
    // meanwhile goes on this PC's lock at once, not after a connect's wait.
    static constexpr std::chrono::seconds AskAgainAfter{30};
    static constexpr std::chrono::seconds KeeperLook{1};
    static constexpr std::chrono::seconds RestartGrace = ShopDatabase::KeepAliveBound;

    ShopLease(ShopDatabase database, QString pc, QString program);
    ~ShopLease();
    ShopLease(const ShopLease&) = delete;
    ShopLease& operator=(const ShopLease&) = delete;

    // Takes the lease on `controller` (the controller's key), waiting up to
    // `wait` for the program that has it.
    LeaseTaking Take(const QString& controller, std::chrono::milliseconds wait);
    void Release();
    bool Held() const { return !held_.isEmpty(); }

    // The program other than this one that has the lease on `controller`
    // now; none when it is free, ours, or the server cannot be asked. It
    // only looks. Any thread.
    std::optional<LeaseHolder> OtherHolder(const QString& controller);

  private:
    PostgresConnection& Session();
    // Take on the session; throws PostgresError.
    LeaseTaking TakeOn(PostgresConnection& session, const QString& controller,
                       std::chrono::milliseconds wait);
    // Whether the lock, once had, is the holder's: one a restart cut off
    // and still within its grace is not.
    std::optional<LeaseHolder> CutOffByRestart(PostgresConnection& session,
                                               const QString& controller);
    void WriteHolder(PostgresConnection& session, const QString& controller);
    void Unlock(PostgresConnection& session, const QString& controller);
    // The keeper's thread: takes the lease again on a session made anew.
    void Keep();
    void StopKeeper();
    std::optional<LeaseHolder> HolderOn(PostgresConnection& connection, const QString& controller,
                                        int64_t ownBackend);
    JournalFault Fault(const QString& reason) const;

    ShopDatabase database_;
    QString pc_;
    QString program_;
    std::mutex sessionLock_; // the session, between the front end's thread and the keeper's
    std::unique_ptr<PostgresConnection> session_; // holds the lock
    QString held_;                                // the controller whose lease it holds
    QDateTime heldSince_;
    std::thread keeper_;
    std::condition_variable keeperWake_;
    bool keeperStop_ = false;            // sessionLock_
    std::atomic<int64_t> ownBackend_{0}; // the holding session's on the server
    std::optional<std::chrono::steady_clock::time_point> awaySince_;
    std::mutex lookLock_;
    std::unique_ptr<PostgresConnection> look_; // OtherHolder's own, beside the holding one
    std::optional<std::chrono::steady_clock::time_point> lookAwaySince_; // lookLock_
};
