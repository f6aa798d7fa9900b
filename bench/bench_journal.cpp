// The delivery journal at the size of years of work, 1,000,000 entries over
// four years (four controllers, thousands of card names and source files,
// attempts, deliveries, proofs, failures, refusals and deletions mixed, the
// bodies of the last year kept in part), next to a journal of 10 entries, in
// the same run. What the operator waits for must not grow with the journal:
//  (a) a program's start: its journal opened, and its first question of it;
//  (b) one rule decision, for a card name the journal knows and for one it doesn't;
//  (c) one recorded outcome: an upload's attempt with a 2,000-line body, then its outcome;
//  (d) the journal window's first page: the newest 200 entries read and worded,
//      as its model does, and through the model itself;
//  (e) katrel-cli journal --days 7, the whole program, its output to /dev/null;
//      and once more next to a journal of those days alone, which prints the
//      same lines: what the years before them cost.
// The large journal is made once a run, in a temporary folder. Each figure is
// the median of its runs on either journal, taken in turn; the goal is within
// 10 ms of the small journal's. Prints the goal and whether it was met; exits
// non-zero only when a run fails.
#include "app/journal_table_model.h"
#include "app/journal_texts.h"
#include "app/window_texts.h"
#include "bench_support.h"
#include "journal/local_journal_store.h"
#include "journal_fixture.h"
#include "transfer/card_name_rule.h"
#include "transfer/delivery_journal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBigEntries = 1'000'000;
constexpr int kSmallEntries = 10;
constexpr int kLastDays = 9;   // a journal of its own, to print the week's lines from
constexpr int kBatch = 20'000; // entries a transaction while the fixture is made
constexpr int kControllers = 4;
constexpr int kCardNames = 3'000;
constexpr int kSources = 8'000;
constexpr int kBodyEvery = 16; // of the last year's deliveries, one in this many keeps its body
constexpr int kRecordedLines = 2'000;
constexpr int kPage = 200;
constexpr int kDecisions = 100; // rule decisions a sample, for a time above the clock's grain
constexpr double kGoalMs = 10;
constexpr int kCliBoundMs = 60'000;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

Bytes CardNameOf(int source) {
    return CardName(source % kCardNames);
}

struct Roll {
    JournalOutcome outcome;
    const char* detail;
};

// Proofs and deliveries most, then deletions, refusals, failures, removed sources.
Roll OutcomeOf(int roll) {
    const Roll rolls[] = {
        {JournalOutcome::Attempt, ""},
        {JournalOutcome::Sent, ""},
        {JournalOutcome::Proven, "acknowledged"},
        {JournalOutcome::Proven, "listing"},
        {JournalOutcome::Failed, "link-lost"},
        {JournalOutcome::Failed, "no-answer"},
        {JournalOutcome::Refused, "line-check"},
        {JournalOutcome::Refused, "card-name-held"},
        {JournalOutcome::SourceRemoved, ""},
        {JournalOutcome::SourceKept, "access denied"},
        {JournalOutcome::CardFileDeleted, "one"},
        {JournalOutcome::CardFileDeleted, "before"},
    };
    // Out of 100: how many of each of the rolls above.
    const int shares[] = {1, 28, 30, 15, 4, 1, 4, 2, 5, 1, 6, 3};
    for (size_t i = 0; i < std::size(shares); ++i) {
        if (roll < shares[i])
            return rolls[i];
        roll -= shares[i];
    }
    return rolls[1];
}

// One entry of a journal of `count` entries over `spanMs` up to now, with its body when kept.
EntryToStore MakeEntry(int i, int count, qint64 spanMs, qint64 nowMs, std::mt19937& random) {
    static const QTimeZone workshop(3 * 3600);
    const qint64 ms = nowMs - spanMs + spanMs * i / count;
    const int source = int(random() % kSources);
    const Roll roll = OutcomeOf(int(random() % 100));
    EntryToStore stored;
    JournalEntry& entry = stored.entry;
    entry.time = QDateTime::fromMSecsSinceEpoch(ms, workshop);
    entry.program = i % 3 ? QStringLiteral("katrel") : QStringLiteral("katrel-cli");
    entry.controller = Controller(int(random() % kControllers));
    entry.cardName = CardNameOf(source);
    entry.outcome = roll.outcome;
    entry.detail = QString::fromLatin1(roll.detail);
    if (entry.outcome == JournalOutcome::CardFileDeleted)
        return stored;
    entry.source = SourcePath(source, kCardNames);
    entry.sourceModified = entry.time.addSecs(-600);
    // Each source file changes now and then: a new version, a new body.
    const int version = i / 40'000;
    const bool delivered = entry.outcome != JournalOutcome::Refused;
    if (delivered && ms > nowMs - 365 * kDayMs && random() % kBodyEvery == 0) {
        stored.body = CutList(40 + source % 160, version * kSources + source);
        entry.bytes = stored.body.size();
        entry.sha256 = Sha256Hex(stored.body);
    } else {
        entry.bytes = 24 * (40 + source % 160);
        entry.sha256 = Sha256Hex(QByteArray::number(version * kSources + source));
    }
    return stored;
}

// Card names the card holds from no delivery the journal knows.
constexpr int kUnknownNames = 10;
Bytes UnknownName(int n) {
    return "NEW" + Bytes::number(n);
}

// A card name that stands on a controller by the journal, and what the pass asks with.
struct StandingCard {
    JournalController controller;
    Bytes cardName;
    QString source;
};

class Journal {
  public:
    explicit Journal(const char* name) : name_(name) {
        if (!home_.isValid())
            throw std::runtime_error("no temporary folder");
    }
    const char* Name() const { return name_; }
    // What XDG_DATA_HOME names for katrel-cli to find the journal in.
    QString Home() const { return home_.path(); }
    QString Folder() const { return QDir(home_.path()).filePath(QStringLiteral("katrel")); }
    const std::vector<StandingCard>& Standing() const { return standing_; }
    int Entries() const { return entries_; }

    // `entries` entries over `spanMs` up to an hour ago; those of the last
    // `recentMs` also go to `recent`, when given: the same days in a journal of their own.
    void Fill(int entries, qint64 spanMs, Journal* recent = nullptr, qint64 recentMs = 0) {
        const auto store = OpenStore();
        const auto recentStore = recent ? recent->OpenStore() : nullptr;
        std::mt19937 random(entries);
        const qint64 nowMs = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
        QList<EntryToStore> batch, recentBatch;
        for (int i = 0; i < entries; ++i) {
            batch.append(MakeEntry(i, entries, spanMs, nowMs, random));
            if (recent && batch.last().entry.time.toMSecsSinceEpoch() > nowMs - recentMs)
                recentBatch.append(batch.last());
            if (batch.size() == kBatch || i + 1 == entries) {
                store->Append(batch);
                batch.clear();
            }
        }
        entries_ = entries;
        FindStanding(*store);
        if (recent) {
            recentStore->Append(recentBatch);
            recent->entries_ = int(recentBatch.size());
            recent->FindStanding(*recentStore);
        }
    }

  private:
    std::unique_ptr<LocalJournalStore> OpenStore() const {
        auto store = std::make_unique<LocalJournalStore>(Folder());
        if (const auto fault = store->Open(); fault || !store->IsOpen())
            throw std::runtime_error("cannot make the journal in " + Folder().toStdString());
        return store;
    }

    // Up to a hundred card names that stand on a controller: what a pass finds on the card.
    void FindStanding(LocalJournalStore& store) {
        for (int card = 0; card < kCardNames && standing_.size() < kDecisions; ++card)
            for (int controller = 0; controller < kControllers; ++controller)
                if (const auto entry = store.Standing(Controller(controller), CardName(card));
                    entry && !entry->source.isEmpty())
                    standing_.push_back({entry->controller, entry->cardName, entry->source});
        if (standing_.empty())
            throw std::runtime_error(std::string(name_) + ": no card name stands");
    }

    const char* name_;
    QTemporaryDir home_;
    int entries_ = 0;
    std::vector<StandingCard> standing_;
};

struct Medians {
    double big = 0;
    double small = 0;
};

// The medians of `runs` runs of `measure` (seconds) on either journal, taken in turn.
template <class Measure>
Medians Compare(const Journal& big, const Journal& small, int runs, Measure&& measure) {
    measure(big); // warms both up uncounted
    measure(small);
    std::vector<double> bigs, smalls;
    for (int run = 0; run < runs; ++run) {
        const bool bigFirst = run % 2 == 0;
        const Journal& first = bigFirst ? big : small;
        const Journal& second = bigFirst ? small : big;
        const double a = measure(first);
        const double b = measure(second);
        bigs.push_back(bigFirst ? a : b);
        smalls.push_back(bigFirst ? b : a);
    }
    return {.big = Median(bigs), .small = Median(smalls)};
}

int unmet = 0; // rows short of the goal

void PrintRow(const char* what, const Medians& m) {
    const double bigMs = m.big * 1000;
    const double smallMs = m.small * 1000;
    const double difference = bigMs - smallMs;
    const bool met = difference <= kGoalMs;
    unmet += !met;
    std::printf("  %-44s %10.3f ms %10.3f ms %+10.3f ms   %s\n", what, bigMs, smallMs, difference,
                met ? "met" : "not met");
}

void Require(bool condition, const std::string& what) {
    if (!condition)
        throw std::runtime_error(what);
}

// (a) The journal a program opens as it starts, and its first question of it.
double StartSeconds(const Journal& journal) {
    const StandingCard& card = journal.Standing().front();
    const auto start = Clock::now();
    DeliveryJournal delivery(journal.Folder(), QStringLiteral("katrel"));
    const auto standing = delivery.Standing(card.controller, card.cardName);
    const double seconds = Seconds(start);
    Require(standing.has_value(),
            std::string(journal.Name()) + ": the start found nothing standing");
    return seconds;
}

// A listing of the card that names every card name the decisions ask
// about, as long for either journal.
QList<CardEntry> ListingOf(const std::vector<StandingCard>& cards) {
    QList<CardEntry> listing;
    for (const StandingCard& card : cards)
        listing.append({.name = card.cardName, .status = 0});
    for (int n = 0; n < kUnknownNames; ++n)
        listing.append({.name = UnknownName(n), .status = 0});
    for (int n = 0; listing.size() < kDecisions + kControllers + kUnknownNames; ++n)
        listing.append({.name = "OLD" + Bytes::number(n), .status = 0});
    return listing;
}

// (b) One decision of the card-name rule, the mean over kDecisions: for card
// names the journal shows standing, or for names the card holds from no
// delivery the journal knows.
double DecisionSeconds(const Journal& journal, bool known) {
    DeliveryJournal delivery(journal.Folder(), QStringLiteral("katrel-cli"));
    const auto& cards = journal.Standing();
    const QList<CardEntry> listing = ListingOf(cards);
    int held = 0;
    const auto start = Clock::now();
    for (int n = 0; n < kDecisions; ++n) {
        const StandingCard& card = cards[size_t(n) % cards.size()];
        const Bytes name = known ? card.cardName : UnknownName(n % kUnknownNames);
        // The same file again: an earlier version goes, a name from no known delivery is held.
        held += HeldAgainst(card.source, name, listing, delivery, card.controller,
                            UnknownCardFile::Keep)
                    .has_value();
    }
    const double seconds = Seconds(start) / kDecisions;
    Require(held == (known ? 0 : kDecisions),
            std::string(journal.Name()) + ": the rule decided otherwise than the journal says");
    return seconds;
}

// (c) An upload's attempt recorded with its body, then its outcome: what each upload adds.
double RecordSeconds(const Journal& journal, DeliveryJournal& delivery, int version) {
    const StandingCard& card = journal.Standing().front();
    const QByteArray body = CutList(kRecordedLines, 1'000'000 + version);
    JournalEntry entry;
    entry.controller = card.controller;
    entry.source = card.source;
    entry.cardName = card.cardName;
    entry.bytes = body.size();
    entry.sha256 = Sha256Hex(body);
    entry.sourceModified = QDateTime::currentDateTime();
    entry.outcome = JournalOutcome::Attempt;
    const auto start = Clock::now();
    const JournalAttempt attempt = delivery.Record(entry, body);
    delivery.Complete(attempt, JournalOutcome::Proven, QStringLiteral("acknowledged"));
    const double seconds = Seconds(start);
    Require(attempt.entry.sequence > 0 && !delivery.TakeFault(),
            std::string(journal.Name()) + ": the outcome was not written to the journal");
    return seconds;
}

// (d) The window's first page as its model reads it: the journal opened, the
// newest entries read, each cell worded.
double FirstPageSeconds(const Journal& journal) {
    const auto start = Clock::now();
    LocalJournalStore store(journal.Folder());
    if (const auto fault = store.Open(); fault && !store.IsOpen())
        throw std::runtime_error(std::string(journal.Name()) + ": the window cannot open it");
    JournalQuery newest;
    newest.newestFirst = true;
    newest.limit = kPage;
    QStringList cells;
    int rows = 0;
    store.Read(newest, [&](const JournalEntry& entry) {
        cells << JournalTimeText(entry.time.toMSecsSinceEpoch(), entry.time.offsetFromUtc())
              << JournalControllerText(entry.controller) << JournalFileText(entry.source)
              << VisibleText(entry.cardName) << QString::number(entry.bytes)
              << JournalOutcomeText(entry.outcome, entry.detail) << VisibleText(entry.source);
        ++rows;
    });
    const double seconds = Seconds(start);
    // The outcomes recorded above have grown the small journal.
    Require(rows <= kPage && rows >= std::min(kPage, journal.Entries()),
            std::string(journal.Name()) + ": the first page is short");
    return seconds;
}

double ModelPageSeconds(const Journal& journal) {
    const auto start = Clock::now();
    JournalTableModel model(journal.Folder());
    model.ReadNewest();
    const double seconds = Seconds(start);
    Require(model.rowCount() >= std::min(kPage, journal.Entries()),
            std::string(journal.Name()) + ": the model shows too few rows");
    return seconds;
}

// katrel-cli journal --days 7 on the journal, its output to `output`; the
// journal command reads no settings file and makes no connection.
double CliSeconds(const Journal& journal, const QString& output = QProcess::nullDevice()) {
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), journal.Home());
    cli.setProcessEnvironment(environment);
    cli.setStandardOutputFile(output);
    const auto start = Clock::now();
    cli.start(QStringLiteral(KATREL_CLI_PATH), {"journal", "--days", "7"});
    if (!cli.waitForFinished(kCliBoundMs)) {
        cli.kill();
        cli.waitForFinished(3000);
        throw std::runtime_error("katrel-cli journal did not end");
    }
    const double seconds = Seconds(start);
    if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        throw std::runtime_error("katrel-cli journal failed: " +
                                 cli.readAllStandardError().toStdString());
    return seconds;
}

// How many lines katrel-cli journal --days 7 prints for the journal.
qsizetype CliLines(const Journal& journal) {
    QTemporaryDir folder;
    const QString output = QDir(folder.path()).filePath(QStringLiteral("out.txt"));
    CliSeconds(journal, output);
    QFile printed(output);
    return printed.open(QIODevice::ReadOnly) ? printed.readAll().count('\n') : -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    try {
        const auto making = Clock::now();
        Journal big("1,000,000 entries"), lastDays("its last days alone");
        big.Fill(kBigEntries, 4 * 365 * kDayMs, &lastDays, kLastDays * kDayMs);
        const double madeIn = Seconds(making);
        Journal small("10 entries");
        small.Fill(kSmallEntries, 10 * kDayMs);
        std::printf(
            "journal: %d entries over four years, %d controllers, %d card names, "
            "%d source files (made in %.1f s, %.0f MB)\n",
            kBigEntries, kControllers, kCardNames, kSources, madeIn,
            double(QFileInfo(QDir(big.Folder()).filePath(QStringLiteral("journal.db"))).size()) /
                1e6);
        std::printf("katrel-cli journal --days 7 prints %lld lines of it, %lld of the small one\n",
                    qlonglong(CliLines(big)), qlonglong(CliLines(small)));
        std::printf("its last %d days alone: %d entries, %lld lines printed\n", kLastDays,
                    lastDays.Entries(), qlonglong(CliLines(lastDays)));

        std::printf("goal: each within %.0f ms of the same on a journal of %d entries (medians)\n",
                    kGoalMs, kSmallEntries);
        std::printf("  %-44s %13s %13s %13s\n", "", "1,000,000", "10", "difference");
        PrintRow("(a) a program's start", Compare(big, small, 21, StartSeconds));
        PrintRow(
            "(b) a rule decision, a card name it knows",
            Compare(big, small, 11, [](const Journal& j) { return DecisionSeconds(j, true); }));
        PrintRow(
            "    a rule decision, a card name it doesn't",
            Compare(big, small, 11, [](const Journal& j) { return DecisionSeconds(j, false); }));
        {
            DeliveryJournal bigJournal(big.Folder(), QStringLiteral("katrel"));
            DeliveryJournal smallJournal(small.Folder(), QStringLiteral("katrel"));
            int version = 0;
            PrintRow("(c) an attempt with 2,000 lines, its outcome",
                     Compare(big, small, 11, [&](const Journal& j) {
                         return RecordSeconds(j, &j == &big ? bigJournal : smallJournal, ++version);
                     }));
        }
        PrintRow("(d) the window's first page, read and worded",
                 Compare(big, small, 21, FirstPageSeconds));
        PrintRow("    the same through the window's model",
                 Compare(big, small, 5, ModelPageSeconds));
        const auto cli = [](const Journal& j) { return CliSeconds(j); };
        PrintRow("(e) katrel-cli journal --days 7", Compare(big, small, 11, cli));
        // The same lines printed from a journal of those days alone: what the
        // journal's size costs apart from the lines.
        PrintRow("    the same, in column 2 its last days alone", Compare(big, lastDays, 11, cli));
        if (unmet > 0)
            std::printf(
                "not met: %d of the rows above grow with the journal by more than %.0f ms\n", unmet,
                kGoalMs);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_journal: %s\n", failure.what());
        return 1;
    }
    return 0;
}
