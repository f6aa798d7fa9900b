// The shop's delivery journal and its lease on a controller, on a PostgreSQL
// server of the shop's kind (fsync on, TLS, a password login) on 127.0.0.1,
// next to the same on this PC's own journal and lock alone, in the same run.
// What a transfer waits for from the shop must stay small beside the
// controller's own pace:
//  (a) an outcome recorded: an upload's attempt with a 2,000-line body, then
//      its outcome proven, written to this PC's journal and sent on to the shop;
//  (b) a rule decided: the standing delivery of a card name the journal holds,
//      in a journal of a few thousand entries;
//  (c) a lease taken: the shop's lease on a controller taken at once and let
//      go, by a program that has its session, and by one that makes it first
//      (each katrel-cli command); against this PC's lock file on it.
// Each figure is the median of its runs on either side, taken in turn, the
// runs bounded in count and time; the goal is 5 ms for the shop's. Prints the
// goal and whether it was met; exits non-zero only when a run fails.
#include "bench_support.h"
#include "journal/local_journal_store.h"
#include "journal/shop_database.h"
#include "journal/shop_lease.h"
#include "journal_fixture.h"
#include "link/controller_key.h"
#include "link/controller_lock.h"
#include "support/postgres_server.h"
#include "transfer/delivery_journal.h"
#include "transfer/journal_entries.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEntries = 4'000;
constexpr int kControllers = 4;
constexpr int kCardNames = 600;
constexpr int kRecordedLines = 2'000;
constexpr int kDecisions = 50; // decisions a sample, for a time above the clock's grain
constexpr int kRuns = 41;
constexpr double kRowBoundSeconds = 30; // a row stops earlier on a machine this slow
constexpr double kGoalMs = 5;
constexpr int32_t kLeasedPort = 4001; // the controller whose lease and lock are taken

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Require(bool condition, const std::string& what) {
    if (!condition)
        throw std::runtime_error(what);
}

// The journal's past: deliveries of every card name to every controller
// over the last weeks, most proven, as this PC's programs recorded them.
QList<EntryToStore> PastEntries() {
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    const qint64 spanMs = 30LL * 24 * 3600 * 1000;
    QList<EntryToStore> entries;
    for (int i = 0; i < kEntries; ++i) {
        JournalEntry entry;
        entry.time = QDateTime::fromMSecsSinceEpoch(nowMs - spanMs + spanMs * i / kEntries);
        entry.pc = ThisPcName();
        entry.program = i % 3 == 0 ? QStringLiteral("katrel-cli") : QStringLiteral("katrel");
        entry.controller = Controller(i % kControllers);
        const int source = i % (kCardNames * 3);
        entry.source = SourcePath(source, kCardNames);
        entry.cardName = CardName(source % kCardNames);
        entry.bytes = 24 * (40 + source % 160);
        entry.sha256 = Sha256Hex(QByteArray::number(i));
        entry.sourceModified = entry.time.addSecs(-600);
        entry.outcome = i % 10 == 0 ? JournalOutcome::Sent : JournalOutcome::Proven;
        entries.append({.entry = entry, .body = {}});
    }
    return entries;
}

// One side of the comparison: a delivery journal in a folder of its own,
// with the journal's past in it, recording in the shop or on this PC alone.
class JournalSide {
  public:
    JournalSide(const char* name, const ShopDatabase& shop) : name_(name) {
        Require(folder_.isValid(), "no temporary folder");
        {
            LocalJournalStore store(folder_.path());
            Require(!store.Open() && store.IsOpen(),
                    std::string(name_) + ": cannot make the journal");
            // Queued as its programs recorded it: the journal sends it to the shop as it opens.
            store.Append(PastEntries(), Durability::OutlivesProgram,
                         shop.IsSet() ? ShopQueue::Queue : ShopQueue::None);
        }
        journal_ = std::make_unique<DeliveryJournal>(folder_.path(), QStringLiteral("katrel"),
                                                     DeliveryJournal::RetryAfter, shop);
        RequireUp();
        Require(!shop.IsSet() || journal_->ReadingStore().Path() == shop.Name(),
                std::string(name_) + ": the shop does not answer the readings");
    }

    const char* Name() const { return name_; }
    DeliveryJournal& Journal() { return *journal_; }

    // The journal told no fault, and the shop, where it has one, stayed up.
    void RequireUp() {
        const auto fault = journal_->TakeFault();
        Require(!fault, std::string(name_) + ": the journal failed: " +
                            (fault ? fault->reason.toStdString() : std::string()));
        const auto change = journal_->TakeShopChange();
        Require(!change,
                std::string(name_) + ": the shop went away: " +
                    (change && change->away ? change->away->reason.toStdString() : std::string()));
    }

  private:
    const char* name_;
    QTemporaryDir folder_;
    std::unique_ptr<DeliveryJournal> journal_;
};

struct Medians {
    double shop = 0;
    double local = 0;
    int runs = 0;
};

// The medians of the runs of `shop` and `local` (seconds), taken in turn,
// after one of each uncounted; at most kRuns, and no more once the row has
// taken kRowBoundSeconds.
Medians Compare(const std::function<double()>& shop, const std::function<double()>& local) {
    shop();
    local();
    const auto start = Clock::now();
    std::vector<double> shops, locals;
    for (int run = 0; run < kRuns && (run < 3 || Seconds(start) < kRowBoundSeconds); ++run) {
        if (run % 2 == 0) {
            shops.push_back(shop());
            locals.push_back(local());
        } else {
            locals.push_back(local());
            shops.push_back(shop());
        }
    }
    return {.shop = Median(shops), .local = Median(locals), .runs = int(shops.size())};
}

int unmet = 0; // rows whose shop figure is above the goal

void PrintRow(const char* what, const Medians& m) {
    const double shopMs = m.shop * 1000;
    const bool met = shopMs <= kGoalMs;
    unmet += !met;
    std::printf("  %-42s %9.3f ms %9.3f ms   <= %.0f ms  %-7s (%d runs)\n", what, shopMs,
                m.local * 1000, kGoalMs, met ? "met" : "not met", m.runs);
}

// (a) An upload's attempt recorded with its body, then its outcome proven.
double RecordSeconds(JournalSide& side, int version) {
    const QByteArray body = CutList(kRecordedLines, 1'000'000 + version);
    JournalEntry entry;
    entry.controller = Controller(version % kControllers);
    entry.source = SourcePath(version % kCardNames, kCardNames);
    entry.cardName = CardName(version % kCardNames);
    entry.bytes = body.size();
    entry.sha256 = Sha256Hex(body);
    entry.sourceModified = QDateTime::currentDateTime();
    entry.outcome = JournalOutcome::Attempt;
    DeliveryJournal& journal = side.Journal();
    const auto start = Clock::now();
    const JournalAttempt attempt = journal.Record(entry, body);
    journal.Complete(attempt, JournalOutcome::Proven, QStringLiteral("acknowledged"));
    const double seconds = Seconds(start);
    side.RequireUp();
    // Where the readings go (the shop, with one), the proof stands.
    const auto standing = journal.ReadingStore().Standing(entry.controller, entry.cardName);
    Require(attempt.entry.sequence > 0 && standing && standing->sha256 == entry.sha256 &&
                standing->outcome == JournalOutcome::Proven,
            std::string(side.Name()) + ": the outcome did not reach the journal");
    return seconds;
}

// (b) One decision's reading, the mean over kDecisions card names the journal holds.
double StandingSeconds(JournalSide& side, int round) {
    DeliveryJournal& journal = side.Journal();
    int standing = 0;
    const auto start = Clock::now();
    for (int n = 0; n < kDecisions; ++n) {
        const int card = (round * kDecisions + n) % kCardNames;
        standing += journal.Standing(Controller(card % kControllers), CardName(card)).has_value();
    }
    const double seconds = Seconds(start) / kDecisions;
    side.RequireUp();
    Require(standing == kDecisions,
            std::string(side.Name()) + ": a card name the journal holds does not stand");
    return seconds;
}

// (c) The shop's lease on the controller, taken at once and let go.
double LeaseSeconds(ShopLease& lease, const QString& key) {
    const auto start = Clock::now();
    const LeaseTaking taking = lease.Take(key, {});
    lease.Release();
    const double seconds = Seconds(start);
    Require(taking.outcome == LeaseTaking::Outcome::Taken,
            "the lease was not taken: " + (taking.fault ? taking.fault->reason.toStdString()
                                                        : std::string("held elsewhere")));
    return seconds;
}

// This PC's lock on the controller, taken at once and let go.
double LockSeconds(ControllerLock& lock) {
    const auto start = Clock::now();
    const bool taken = lock.Take({});
    lock.Release();
    const double seconds = Seconds(start);
    Require(taken, "this PC's lock was not taken");
    return seconds;
}

// The lease is what another PC's program meets: while it is held, another
// session names this PC and program as its holder.
void RequireLeaseSeenElsewhere(const ShopDatabase& shop, const QString& key) {
    ShopLease lease(shop, ThisPcName(), QStringLiteral("katrel"));
    Require(lease.Take(key, {}).outcome == LeaseTaking::Outcome::Taken, "the lease was not taken");
    ShopLease other(shop, QStringLiteral("another-pc"), QStringLiteral("katrel-cli"));
    const LeaseTaking taking = other.Take(key, {});
    Require(taking.outcome == LeaseTaking::Outcome::HeldElsewhere && taking.holder &&
                taking.holder->pc == ThisPcName(),
            "another PC does not see the lease held");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    try {
        // This PC's lock files go to a home of the run's own, not the user's.
        QTemporaryDir home;
        Require(home.isValid(), "no temporary folder");
        qputenv("HOME", home.path().toLocal8Bit());

        const auto starting = Clock::now();
        PostgresServer server({QStringLiteral("--durable")});
        Require(server.Failure().isEmpty(), server.Failure().toStdString());
        const double startedIn = Seconds(starting);
        qputenv("PGPASSFILE", server.PgpassFile().toLocal8Bit());
        const QString database = server.NewDatabase();
        Require(!database.isEmpty(), "no database: " + server.Failure().toStdString());
        const ShopDatabase shop(server.ConnectionFor(database) +
                                QStringLiteral(" sslmode=require"));
        Require(!shop.Problem(), "the shop's setting is refused");

        const auto making = Clock::now();
        JournalSide shopSide("the shop", shop), localSide("this PC alone", ShopDatabase());
        std::printf("shop: PostgreSQL on 127.0.0.1, fsync on, TLS (started in %.1f s); journals of "
                    "%d entries, %d card names on %d controllers (made and sent in %.1f s)\n",
                    startedIn, kEntries, kCardNames, kControllers, Seconds(making));
        std::printf("goal: the shop's figure at most %.0f ms (medians)\n", kGoalMs);
        std::printf("  %-42s %12s %12s\n", "", "shop", "this PC");

        int version = 0;
        PrintRow("(a) an attempt with 2,000 lines, its outcome",
                 Compare([&] { return RecordSeconds(shopSide, ++version); },
                         [&] { return RecordSeconds(localSide, ++version); }));
        int shopRound = 0, localRound = 0;
        PrintRow("(b) a rule decided: a card name it holds",
                 Compare([&] { return StandingSeconds(shopSide, ++shopRound); },
                         [&] { return StandingSeconds(localSide, ++localRound); }));

        const QString key = ControllerKey("127.0.0.1", kLeasedPort);
        RequireLeaseSeenElsewhere(shop, key);
        {
            ShopLease lease(shop, ThisPcName(), QStringLiteral("katrel"));
            ControllerLock lock("127.0.0.1", kLeasedPort);
            PrintRow("(c) a lease taken and let go, lock beside",
                     Compare([&] { return LeaseSeconds(lease, key); },
                             [&] { return LockSeconds(lock); }));
        }
        // A program that has no session yet, as each katrel-cli command: TLS and the login first.
        const auto newLease = [&] {
            ShopLease lease(shop, ThisPcName(), QStringLiteral("katrel-cli"));
            return LeaseSeconds(lease, key);
        };
        const auto newLock = [] {
            ControllerLock lock("127.0.0.1", kLeasedPort);
            return LockSeconds(lock);
        };
        PrintRow("    the same, its session made first", Compare(newLease, newLock));
        if (unmet > 0)
            std::printf("not met: %d of the rows above take the shop more than %.0f ms\n", unmet,
                        kGoalMs);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_shop_journal: %s\n", failure.what());
        return 1;
    }
    return 0;
}
