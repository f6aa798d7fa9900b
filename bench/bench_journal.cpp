// The delivery journal at the size of years of work: 200,000 lines over 24
// monthly files, four controllers, 500 card names, deliveries, proofs and
// deletions mixed. Measures what reading it costs:
//  (a) reading it whole and building what stands on each card: a program's start;
//  (b) reading an unchanged journal again and deciding 100 card names: what a
//      watch round or a pass adds;
//  (c) the journal window's model taking it in, one filter over it, and the
//      memory the model holds.
// Prints medians; exits non-zero only when a run fails.
#include "app/journal_filter_model.h"
#include "app/journal_table_model.h"
#include "journal/journal_index.h"
#include "journal/journal_line.h"
#include "journal/journal_location.h"
#include "journal/journal_reader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// At 200,000 lines over 500 card names and four controllers, each pair of controller and card name
// gets about 100 lines.
constexpr int kLines = 200000;
constexpr int kMonths = 24;
constexpr int kCardNames = 500;
constexpr int kControllers = 4;
// main steps through the card names by five, so this count times five must stay within kCardNames:
// the last one decided is 99 * 5 = 495.
constexpr int kDecided = 100;
constexpr int kRuns = 3;
constexpr int kIncrementalRuns = 21;
constexpr double kGoalSeconds = 0.5;

// Pads to four digits, so 42 gives "C0042", the text main filters for.
Bytes CardName(int n) {
    return "C" + Bytes::number(n).rightJustified(4, '0');
}

// The writer and the lookups in main both build controllers here, so the same number gives the
// same address, port and serial number on both sides.
JournalController Controller(int n) {
    return {QStringLiteral("127.0.0.1"), 5000 + n, "SN" + Bytes::number(1000 + n)};
}

// Deliveries most, then proofs, deletions, refusals, failures, removed sources.
JournalOutcome OutcomeOf(int roll) {
    // The bounds are cumulative and must rise: of 100 rolls 45 are sent, 35 proven, 8 deleted, 5
    // refused, 4 failed and 3 removed.
    if (roll < 45)
        return JournalOutcome::Sent;
    if (roll < 80)
        return JournalOutcome::Proven;
    if (roll < 88)
        return JournalOutcome::CardFileDeleted;
    if (roll < 93)
        return JournalOutcome::Refused;
    if (roll < 97)
        return JournalOutcome::Failed;
    return JournalOutcome::SourceRemoved;
}

// Reuses the roll that chose the outcome, so only that outcome's range counts: deletions have
// rolls 80 to 87, and of these only 80 gives "all".
QString DetailOf(JournalOutcome outcome, int roll) {
    switch (outcome) {
    case JournalOutcome::Proven:
        return roll % 2 ? QStringLiteral("acknowledged") : QStringLiteral("listing");
    case JournalOutcome::CardFileDeleted:
        return roll % 10 ? QStringLiteral("one") : QStringLiteral("all");
    case JournalOutcome::Refused:
        return QStringLiteral("line-check");
    case JournalOutcome::Failed:
        return QStringLiteral("link-lost");
    default:
        return {};
    }
}

// Written line by line as the journal's writer words them, a month's file at a time.
void WriteJournal(const QString& folder) {
    // A fixed seed and a fixed order of draws (card, roll, controller) give the same journal in
    // every run.
    std::mt19937 random(17);
    const QDateTime first(QDate(2025, 1, 1), QTime(6, 0), QTimeZone(3 * 3600));
    // 24 times 30 days is 720 days, from 1 January 2025 to 22 December 2026, which touches 24
    // calendar months.
    const qint64 spanSeconds = qint64(kMonths) * 30 * 24 * 3600;
    QFile file;
    for (int i = 0; i < kLines; ++i) {
        const int card = int(random() % kCardNames);
        const int roll = int(random() % 100);
        JournalEntry entry;
        // Multiplies before dividing, in 64 bits, since the product reaches about 1.2e13. Lines
        // come about 311 s apart and never go back in time.
        entry.time = first.addSecs(spanSeconds * i / kLines);
        entry.program = i % 3 ? QStringLiteral("katrel") : QStringLiteral("katrel-cli");
        entry.controller = Controller(int(random() % kControllers));
        entry.outcome = OutcomeOf(roll);
        entry.cardName = CardName(card);
        entry.detail = DetailOf(entry.outcome, roll);
        if (entry.outcome != JournalOutcome::CardFileDeleted) {
            entry.source = QStringLiteral("/srv/cuts/order-%1.txt").arg(card);
            entry.bytes = 2000 + card * 37;
            // Size and hash depend on the card alone, so each delivery of a card repeats the same
            // content: card 42 has 3554 bytes and a hash ending in 51336.
            entry.sha256 = QByteArray::number(qulonglong(card) * 7919, 16).rightJustified(64, 'f');
            entry.sourceModified = entry.time.addSecs(-120);
        }
        const QString path = JournalMonthFile(folder, entry.time.date());
        // Opening with WriteOnly empties the file, so a month must be written in one stretch; the
        // rising times ensure that. The last file is closed when the function returns, before
        // anything reads it.
        if (file.fileName() != path) {
            file.close();
            file.setFileName(path);
            if (!file.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write " + path.toStdString());
        }
        file.write(JournalLine(entry));
    }
}

double Seconds(const std::function<void()>& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Needs at least one value. It sorts its own copy and takes the middle one, or the upper of the
// two middle ones for an even count.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double PeakResidentMB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes.
    return double(usage.ru_maxrss) / 1024.0;
}

void Report(const char* what, double seconds, bool goal) {
    std::printf("  %-48s %9.1f ms%s\n", what, seconds * 1000,
                goal ? (seconds < kGoalSeconds ? "   met" : "   not met") : "");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    const double writing = Seconds([&] { WriteJournal(folder.path()); });
    std::printf("journal: %d lines, %d monthly files, %d controllers, %d card names "
                "(written in %.1f s)\n",
                kLines, kMonths, kControllers, kCardNames, writing);

    std::vector<double> whole;
    std::vector<double> incremental;
    int entries = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A new reader and index for each run, so that ReadAll starts from nothing; the repeats
        // below then go on with the same two.
        JournalReader reader(folder.path());
        JournalIndex index;
        whole.push_back(Seconds([&] {
            entries = reader.ReadAll([&](const JournalEntry& entry) { index.Add(entry); }).entries;
        }));
        int standing = 0;
        for (int again = 0; again < kIncrementalRuns; ++again)
            incremental.push_back(Seconds([&] {
                reader.ReadNew([&](const JournalEntry& entry) { index.Add(entry); });
                // Card 7, for example, asks controller 3 about C0035. The lookups are timed
                // together with the read.
                for (int card = 0; card < kDecided; ++card)
                    standing +=
                        index.StandingDelivery(Controller(card % kControllers), CardName(card * 5))
                            .has_value();
            }));
        if (standing == 0)
            return 1; // nothing decided: the journal was not read
    }
    if (entries != kLines)
        return 1;

    // The peak never falls, so the growth counts only what the models need beyond the peak reached
    // so far.
    const double residentBefore = PeakResidentMB();
    std::vector<double> loading;
    std::vector<double> filtering;
    for (int run = 0; run < kRuns; ++run) {
        JournalTableModel model(folder.path());
        loading.push_back(Seconds([&] { model.ReadNew(); }));
        JournalFilterModel filter(&model);
        filtering.push_back(Seconds([&] {
            filter.SetText(QStringLiteral("C0042"));
            filter.rowCount(); // the proxy filters when first asked
        }));
        // Card 42 has about 400 of the lines, so an empty filter result means a failed run.
        if (model.rowCount() != kLines || filter.rowCount() == 0)
            return 1;
    }
    const double residentGrowth = PeakResidentMB() - residentBefore;

    std::printf("goal: read and decide under %.1f s (medians)\n", kGoalSeconds);
    Report("(a) read whole and build the index (start)", Median(whole), true);
    Report("(b) read unchanged journal, decide 100 names", Median(incremental), true);
    Report("(c) journal window's model loads it", Median(loading), true);
    Report("    filter the window's rows once", Median(filtering), false);
    std::printf("  %-48s %8.1f MB\n", "    peak resident growth with the model", residentGrowth);
    return 0;
}
