// katrel-cli watch over a long run, as a shop runs it: cut lists arrive in its
// folder in batches (moved in whole from another folder, written in place at
// once, or written in place in pieces) while katrel-emulator at firmware 80
// reboots twice, and the watcher uploads each one and deletes it
// (--delete-after --settle 1). At the end every file must be on the card byte
// for byte, and none may have left the folder without being there. Reported
// beside that: the watcher's resident memory after its first 100 files and at
// the end, and its CPU while no file arrives, next to its CPU while busy and
// the idle emulator's in the same run. Exits non-zero when a file was lost,
// corrupted or deleted unproven, or the run could not be made; memory and CPU
// are figures, not verdicts.
// Usage: bench_watch_soak [files, default 2000] [idle seconds, default 30]
// KATREL_CLI, when set, names the katrel-cli to run (an installed one, say).
#include "bench_support.h"
#include "support/emulator_process.h"
#include "support/watch_process.h"
#include "transfer/source_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kBatch = 20;
constexpr auto kBatchGap = 700ms;
constexpr auto kPiecePause = 150ms; // well inside --settle 1: the file is still being written
constexpr int kMaxBacklog = 200;    // files written but not yet reported on
constexpr auto kRebootLag = 10ms;   // after a file's deletion: inside the next one's upload, mostly
constexpr int kFirstFiles = 100;
constexpr double kGrowthLimitMb = 5.0;
constexpr double kIdleLimitPercent = 0.2;
constexpr auto kRunBound = 10min;

// How a cut list reaches the folder.
enum class Arrival { MovedIn, AtOnce, InPieces };

Arrival ArrivalOf(int number) {
    if (number % 10 == 3)
        return Arrival::InPieces;
    return number % 2 == 0 ? Arrival::MovedIn : Arrival::AtOnce;
}

QString FileName(int number) {
    return QStringLiteral("%1.txt").arg(number, 5, 10, QLatin1Char('0'));
}

QString CardName(int number) {
    return QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
}

// Three to seven valid lines, CR LF, a word in Windows-1251 ("плита") in each,
// so that the card's copy must be the very bytes: the upload sends each line
// with CR LF, and these lines already end so.
QByteArray CutList(int number) {
    QByteArray body;
    const int lines = 3 + number % 5;
    for (int k = 1; k <= lines; ++k)
        body += QByteArray::number(100 + (number * 7 + k * 13) % 2900) + "." +
                QByteArray::number(k % 10) + " \xEF\xEB\xE8\xF2\xE0 " + QByteArray::number(number) +
                "-" + QByteArray::number(k) + "\r\n";
    return body;
}

void WriteWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

std::optional<QByteArray> ReadWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// User and system CPU seconds of a process so far, from /proc/PID/stat.
double CpuSeconds(qint64 pid) {
    const auto stat = ReadWhole(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat)
        throw std::runtime_error("no /proc entry for process " + std::to_string(pid));
    // The fields after the command's closing parenthesis: state first, utime
    // the 12th, stime the 13th.
    const QList<QByteArray> fields = stat->mid(stat->lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        throw std::runtime_error("unexpected /proc/PID/stat");
    return double(fields[11].toLongLong() + fields[12].toLongLong()) /
           double(::sysconf(_SC_CLK_TCK));
}

// VmRSS in MB, from /proc/PID/status.
double ResidentMb(qint64 pid) {
    const auto status = ReadWhole(QStringLiteral("/proc/%1/status").arg(pid));
    if (status) {
        for (const QByteArray& line : status->split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    throw std::runtime_error("no VmRSS for process " + std::to_string(pid));
}

// What the watcher said, taken from its events at the end.
struct EventTally {
    std::map<QString, int> outcomes;
    std::map<QString, int> deleted; // by file name
    QStringList linkDowns;          // time and reason each
    QStringList strayLines;         // not one JSON object each

    explicit EventTally(WatchProcess& watch) : strayLines(watch.StrayLines()) {
        for (const QJsonObject& event : watch.Events()) {
            const QString outcome = event["outcome"].toString();
            ++outcomes[outcome];
            if (outcome == QLatin1String("deleted"))
                ++deleted[QFileInfo(event["file"].toString()).fileName()];
            else if (outcome == QLatin1String("link-down"))
                linkDowns << event["time"].toString() + QLatin1Char(' ') +
                                 event["reason"].toString();
        }
    }

    int Count(const char* outcome) const {
        const auto found = outcomes.find(QString::fromLatin1(outcome));
        return found == outcomes.end() ? 0 : found->second;
    }
};

// Files the watcher has finished with: on the card and deleted, sent
// unproven, or skipped.
int Settled(WatchProcess& watch) {
    return watch.Count(QStringLiteral("deleted")) + watch.Count(QStringLiteral("sent")) +
           watch.Count(QStringLiteral("skipped"));
}

struct CardCheck {
    int intact = 0, lost = 0, corrupted = 0, deletedUnproven = 0, leftOnDisk = 0;
    bool Sound() const { return lost == 0 && corrupted == 0 && deletedUnproven == 0; }
};

CardCheck CheckCard(const QString& card, const QString& folder, int files) {
    CardCheck check;
    for (int number = 1; number <= files; ++number) {
        const auto onCard = ReadWhole(QDir(card).filePath(CardName(number)));
        const bool inFolder = QFileInfo::exists(JoinSourcePath(folder, FileName(number)));
        if (onCard && *onCard == CutList(number)) {
            ++check.intact;
            check.leftOnDisk += inFolder ? 1 : 0;
            continue;
        }
        ++check.lost;
        check.corrupted += onCard ? 1 : 0;
        check.deletedUnproven += inFolder ? 0 : 1;
    }
    return check;
}

double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

int Run(int files, int idleSeconds) {
    const QDeadlineTimer runBound(kRunBound);
    const auto within = [&](std::chrono::milliseconds bound) {
        return int(std::min<qint64>(bound.count(), runBound.remainingTime()));
    };
    QTemporaryDir card, folder, staging, scratch;
    // Each acknowledgement a few milliseconds late, as the controller's are:
    // a reboot in a pass then mostly lands inside an upload.
    EmulatorProcess emulator({"--quiet", "--firmware", "80", "--capacity", "64000000", "--card",
                              card.path(), "--down-for", "1500", "--ack-delay", "5"});
    if (!emulator.isRunning())
        throw std::runtime_error("emulator: " + emulator.errorText().toStdString());
    const LoopbackSettingsFolder settings(emulator.port());
    // The controller lock in a home of the run's own.
    WatchProcess watch(folder.path(), emulator.port(),
                       {"--delete-after", "--settle", "1", "--json", "--settings",
                        QDir(settings.Path()).filePath(SettingsFileName)},
                       {"HOME=" + scratch.path()});
    if (!watch.WaitFor(QStringLiteral("watching"), {}, 1, within(10s)))
        throw std::runtime_error("no 'watching' event within 10 s: " +
                                 watch.ErrorOutput().toStdString());
    const qint64 pid = watch.process().processId();

    // Every wait reads the events; the memory is taken as soon as the
    // hundredth file is reported deleted.
    double firstFilesMb = 0;
    const auto waitUntil = [&](const std::function<bool()>& done, std::chrono::milliseconds bound) {
        const bool reached = watch.WaitUntil(
            [&] {
                if (firstFilesMb == 0 && watch.Count(QStringLiteral("deleted")) >= kFirstFiles)
                    firstFilesMb = ResidentMb(pid);
                return done();
            },
            within(bound));
        if (watch.process().state() != QProcess::Running)
            throw std::runtime_error("katrel-cli watch ended by itself: " +
                                     watch.ErrorOutput().right(600).toStdString());
        return reached;
    };
    const auto pump = [&](std::chrono::milliseconds span) {
        waitUntil([] { return false; }, span);
    };

    // The reboots come while a pass is under way, after a third and two
    // thirds of the batches: a moment after the watcher has deleted a file of
    // the batch, while it asks for the listing and sends the next one.
    const int batches = (files + kBatch - 1) / kBatch;
    const std::set<int> rebootBatches{batches / 3, 2 * batches / 3};
    int reboots = 0, inPieces = 0, movedIn = 0, atOnce = 0;
    QStringList rebootTimes;

    QElapsedTimer busy;
    busy.start();
    const double busyCpuBefore = CpuSeconds(pid);
    for (int first = 1; first <= files; first += kBatch) {
        const int last = std::min(files, first + kBatch - 1);
        std::vector<std::pair<int, std::unique_ptr<QFile>>> pieces;
        for (int number = first; number <= last; ++number) {
            const QString path = JoinSourcePath(folder.path(), FileName(number));
            switch (ArrivalOf(number)) {
            case Arrival::MovedIn: {
                const QString staged = JoinSourcePath(staging.path(), FileName(number));
                WriteWhole(staged, CutList(number));
                if (::rename(QFile::encodeName(staged), QFile::encodeName(path)) != 0)
                    throw std::runtime_error("cannot move " + staged.toStdString());
                ++movedIn;
                break;
            }
            case Arrival::AtOnce:
                WriteWhole(path, CutList(number));
                ++atOnce;
                break;
            case Arrival::InPieces:
                pieces.emplace_back(number, std::make_unique<QFile>(path));
                if (!pieces.back().second->open(QIODevice::WriteOnly))
                    throw std::runtime_error("cannot write " + path.toStdString());
                ++inPieces;
                break;
            }
        }
        // The files written in pieces: a third at a time, flushed, with a
        // pause between that the watcher sees.
        for (int part = 0; part < 3; ++part) {
            for (const auto& [number, file] : pieces) {
                const QByteArray body = CutList(number);
                const qsizetype from = body.size() * part / 3, to = body.size() * (part + 1) / 3;
                if (file->write(body.mid(from, to - from)) != to - from || !file->flush())
                    throw std::runtime_error("cannot write " + file->fileName().toStdString());
            }
            if (part < 2)
                pump(kPiecePause);
        }
        pieces.clear();

        if (rebootBatches.count((first - 1) / kBatch)) {
            const int before = watch.Count(QStringLiteral("deleted"));
            if (!waitUntil([&] { return watch.Count(QStringLiteral("deleted")) > before; }, 30s))
                throw std::runtime_error("the watcher deleted nothing of a batch within 30 s");
            QThread::msleep(kRebootLag.count());
            if (!emulator.reboot())
                throw std::runtime_error("cannot reboot the emulator");
            ++reboots;
            rebootTimes << QTime::currentTime().toString(Qt::ISODateWithMs);
        }
        pump(kBatchGap);
        if (!waitUntil([&] { return last - Settled(watch) <= kMaxBacklog; }, 120s))
            throw std::runtime_error("the watcher fell more than " + std::to_string(kMaxBacklog) +
                                     " files behind for 2 minutes");
    }
    if (!waitUntil([&] { return Settled(watch) >= files; }, 180s))
        std::fprintf(stderr, "bench_watch_soak: %d of %d files reported on within 3 minutes\n",
                     Settled(watch), files);
    const double busySeconds = Seconds(busy);
    const double busyCpu = CpuSeconds(pid) - busyCpuBefore;

    // Idle: the pass has ended (settle, then the pass's close) before the
    // measurement starts.
    pump(3s);
    const qsizetype eventsBeforeIdle = watch.Events().size();
    const qint64 emulatorPid = emulator.process().processId();
    const double idleCpuBefore = CpuSeconds(pid), emulatorCpuBefore = CpuSeconds(emulatorPid);
    QElapsedTimer idle;
    idle.start();
    pump(std::chrono::seconds(idleSeconds));
    const double idleWall = Seconds(idle);
    const double idlePercent = 100.0 * (CpuSeconds(pid) - idleCpuBefore) / idleWall;
    const double emulatorIdlePercent =
        100.0 * (CpuSeconds(emulatorPid) - emulatorCpuBefore) / idleWall;
    const double endMb = ResidentMb(pid);
    QStringList idleEvents;
    for (const QJsonObject& event : watch.Events().mid(eventsBeforeIdle))
        idleEvents << event["outcome"].toString();
    const bool stopped = watch.Stop(10000) && watch.process().exitCode() == 0 &&
                         watch.Events().last()["outcome"].toString() == QLatin1String("stopped");

    const EventTally events(watch);
    const CardCheck check = CheckCard(card.path(), folder.path(), files);
    int deletedTwice = 0;
    for (const auto& [name, count] : events.deleted)
        deletedTwice += count > 1 ? 1 : 0;
    const double busyPercent = 100.0 * busyCpu / busySeconds;

    std::printf("katrel-cli watch soak: %d cut lists in batches of %d (%d moved in, %d written at "
                "once, %d written in pieces), --settle 1 --delete-after, firmware 80 "
                "acknowledging 5 ms late, %d controller reboots (down 1.5 s); %.0f s until the "
                "last was reported on\n",
                files, kBatch, movedIn, atOnce, inPieces, reboots, busySeconds);
    std::printf("  events: %d deleted, %d sent unproven, %d skipped, %d retry, %d link-down, %d "
                "link-up, %d busy, %d stray lines; stopped with status 0: %s\n",
                events.Count("deleted"), events.Count("sent"), events.Count("skipped"),
                events.Count("retry"), events.Count("link-down"), events.Count("link-up"),
                events.Count("busy"), int(events.strayLines.size()), stopped ? "yes" : "NO");
    std::printf("    reboots at %s\n", qPrintable(rebootTimes.join(QStringLiteral(", "))));
    for (const QString& linkDown : events.linkDowns)
        std::printf("    link-down %s\n", qPrintable(linkDown));
    std::printf("  card: %d of %d byte for byte; lost %d (corrupted %d), deleted from the folder "
                "without being on the card %d, left on disk %d, deleted twice %d   %s\n",
                check.intact, files, check.lost, check.corrupted, check.deletedUnproven,
                check.leftOnDisk, deletedTwice, check.Sound() ? "ok" : "FAILED");
    const double growth = endMb - firstFilesMb;
    std::printf("  resident memory: %.1f MB after the first %d files, %.1f MB at the end: %+.2f MB "
                "(limit %.0f MB)   %s\n",
                firstFilesMb, kFirstFiles, endMb, growth, kGrowthLimitMb,
                firstFilesMb > 0 && growth < kGrowthLimitMb ? "ok" : "ABOVE LIMIT");
    std::printf("  CPU while files arrive: %.2f %% of one core, %.2f ms per file\n", busyPercent,
                1000.0 * busyCpu / files);
    std::printf("  CPU with no file arriving for %.0f s: %.3f %% of one core (limit %.1f %%)   %s; "
                "%.4f of its share while files arrive; the idle emulator beside it: %.3f %%; "
                "events meanwhile: %d %s\n",
                idleWall, idlePercent, kIdleLimitPercent,
                idlePercent < kIdleLimitPercent ? "ok" : "ABOVE LIMIT",
                busyPercent > 0 ? idlePercent / busyPercent : 0.0, emulatorIdlePercent,
                int(idleEvents.size()), qPrintable(idleEvents.join(' ')));
    for (const QString& line : events.strayLines)
        std::printf("  stray line: %s\n", qPrintable(line));
    return check.Sound() && deletedTwice == 0 && stopped ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    try {
        return Run(files, idleSeconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_watch_soak: %s\n", error.what());
        return 2;
    }
}
