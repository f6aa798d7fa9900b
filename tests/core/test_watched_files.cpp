// The watched folder: a cut list goes to the card once it has stopped
// changing, once per version; what the card refused is told once; what the
// link failed waits for the link; nothing leaves the folder unless the card is
// known to have it.
#include "support/card_session_rig.h"
#include "transfer/folder_look.h"
#include "transfer/upload_check.h"
#include "transfer/watch_round.h"
#include "transfer/watched_files.h"

#include <QDir>
#include <QTest>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace std::chrono_literals;
using Clock = WatchedFiles::Clock;

const Clock::time_point Start{};

SeenFile Seen(const QString& name, int64_t size, int64_t modifiedMs = 1000) {
    return {name, {size, modifiedMs}};
}

QStringList Names(const QList<SeenFile>& files) {
    QStringList names;
    for (const SeenFile& file : files)
        names.append(file.name);
    return names;
}

// The watch of the rig's source folder as the front end keeps it: looked at
// once, settled at once.
struct WatchRig {
    explicit WatchRig(int firmware) : rig(firmware) {}

    QList<WatchEvent> Pass(bool deleteAfter, bool* whole = nullptr) {
        watch.Observe(LookAtFolder(rig.source.path()).value(), Start);
        QList<WatchEvent> events;
        const bool all = SendReadyFiles(watch, rig.session, rig.link, rig.source.path(),
                                        {.deleteAfterUpload = deleteAfter}, Start, rig.window,
                                        [&](const WatchEvent& event) { events.append(event); });
        if (whole)
            *whole = all;
        return events;
    }

    CardSessionRig rig;
    WatchedFiles watch{0ms};
};

QString Outcomes(const QList<WatchEvent>& events) {
    static const char* Names[] = {"sent",  "confirmed", "deleted", "skipped",
                                  "retry", "on-card",   "held"};
    QStringList texts;
    for (const WatchEvent& event : events)
        texts.append(QFileInfo(event.file.path).fileName() + QLatin1Char(' ') +
                     Names[int(event.outcome)]);
    return texts.join(QStringLiteral(", "));
}

// What `check` and `upload` say of the file.
QString CheckReason(const QString& path) {
    return CheckPassFile(PassFile::At(path), {}, std::nullopt, {}).unreadableReason;
}

// One look at the rig's folder, then one round of the watch without the
// controller and one with it, at `now`: the events of both.
QList<WatchEvent> Round(WatchedFiles& watch, CardSessionRig& rig, Clock::time_point now,
                        const QList<SeenFile>& more = {}) {
    watch.Observe(LookAtFolder(rig.source.path()).value() + more, now);
    QList<WatchEvent> events;
    const auto report = [&](const WatchEvent& event) { events.append(event); };
    CheckReadyFiles(watch, rig.source.path(), now, rig.window, report);
    SendReadyFiles(watch, rig.session, rig.link, rig.source.path(), {}, now, rig.window, report);
    return events;
}

#ifdef _WIN32
// Made under its name as the folder holds it, not as the system reads it:
// con.txt is a file here, not the console.
std::wstring LiteralName(const QString& path) {
    return L"\\\\?\\" + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

void WriteLiteralFile(const QString& path) {
    const std::wstring name = LiteralName(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY2(file != INVALID_HANDLE_VALUE, qPrintable(path));
    DWORD written = 0;
    WriteFile(file, "1 a\r\n", 5, &written, nullptr);
    CloseHandle(file);
}
#endif

} // namespace

class TestWatchedFiles : public QObject {
    Q_OBJECT

  private slots:
    // A file is ready once its size and time have stayed the same for the
    // settle time, counted from the look that first saw them; each change
    // starts the count again.
    void settlesOnlyWhenUnchanged() {
        WatchedFiles watch(2s);
        watch.Observe({Seen("a.txt", 10)}, Start);
        QCOMPARE(watch.NextSettle(), Start + 2s);
        watch.Observe({Seen("a.txt", 20)}, Start + 1s); // still being written
        QVERIFY(watch.Ready(Start + 2s).isEmpty());
        watch.Observe({Seen("a.txt", 20, 2000)}, Start + 2500ms); // same size, new time
        QVERIFY(watch.Ready(Start + 4s).isEmpty());
        QCOMPARE(watch.NextSettle(), Start + 4500ms);
        watch.Observe({Seen("a.txt", 20, 2000)}, Start + 4s);
        QCOMPARE(Names(watch.Ready(Start + 4500ms)), QStringList{"a.txt"});
        // What the window's marks show meanwhile: settling, then its turn.
        QCOMPARE(watch.Waiting(Start + 4100ms),
                 (QList<WaitingFile>{{.name = "a.txt", .waitingFor = WaitingFor::Settling}}));
        QCOMPARE(watch.Waiting(Start + 4500ms),
                 (QList<WaitingFile>{{.name = "a.txt", .waitingFor = WaitingFor::Controller}}));

        // Not opened yet by its writer's leave: the count starts again.
        watch.RestartSettle("a.txt", Start + 5s);
        QVERIFY(watch.Ready(Start + 6s).isEmpty());
        QCOMPARE(Names(watch.Ready(Start + 7s)), QStringList{"a.txt"});
    }

    // Sent once per version; a rewritten file is new. A refused one stays
    // refused until it changes. A file that leaves the folder is forgotten,
    // so the same file put back is sent again. Ready files keep the folder's
    // order.
    void remembersWhatWasDone() {
        WatchedFiles watch(0ms);
        watch.Observe({Seen("b.txt", 1), Seen("a.txt", 1), Seen("c.txt", 1)}, Start);
        QCOMPARE(Names(watch.Ready(Start)), (QStringList{"b.txt", "a.txt", "c.txt"}));
        watch.MarkSent(Seen("b.txt", 1));
        watch.MarkSkipped(Seen("a.txt", 1));
        watch.MarkSent(Seen("c.txt", 5)); // another version than the one seen
        watch.Observe({Seen("b.txt", 1), Seen("a.txt", 1), Seen("c.txt", 1)}, Start + 1s);
        QCOMPARE(Names(watch.Ready(Start + 1s)), QStringList{"c.txt"});
        QCOMPARE(Names(watch.SentFiles()), QStringList{"b.txt"});
        // Sent or refused in its version, a file no longer waits.
        QCOMPARE(watch.Waiting(Start + 1s),
                 (QList<WaitingFile>{{.name = "c.txt", .waitingFor = WaitingFor::Controller}}));

        watch.Observe({Seen("b.txt", 2), Seen("a.txt", 1, 5000)}, Start + 2s);
        QCOMPARE(Names(watch.Ready(Start + 2s)), (QStringList{"b.txt", "a.txt"}));
        watch.Observe({}, Start + 3s);
        watch.Observe({Seen("b.txt", 2)}, Start + 4s);
        QCOMPARE(Names(watch.Ready(Start + 4s)), QStringList{"b.txt"});
        QVERIFY(watch.SentFiles().isEmpty());
        QVERIFY(!WatchedFiles(1s).NextSettle());
    }

    // Only the folder's own entries named like cut lists count, nothing in
    // a sub-folder; a sub-folder named like one is seen, so that the check
    // can tell the operator what it is.
    void looksAtCutListsOnly() {
        QTemporaryDir folder;
        WriteSourceFile(folder, "a.txt", "1 a\r\n");
        WriteSourceFile(folder, "B.TXT", "1 b\r\n22 b\r\n");
        WriteSourceFile(folder, "notes.doc", "x");
        QDir(folder.path()).mkpath("sub.txt");
        QDir(folder.path()).mkpath("inner");
        WriteSourceFile(folder, "inner/c.txt", "1 c\r\n");
        const auto files = LookAtFolder(folder.path());
        QVERIFY(files);
        QStringList names = Names(*files);
        names.sort();
        QCOMPARE(names, (QStringList{"B.TXT", "a.txt", "sub.txt"}));
        for (const SeenFile& file : *files)
            if (file.name != "sub.txt")
                QCOMPARE(file.stamp.size, file.name == "a.txt" ? 5 : 11);
        // A share that is away is not an empty folder: nothing is forgotten.
        QVERIFY(!LookAtFolder(folder.filePath("gone")));
    }

    // What each file's upload ended in, by firmware and option: from 80 the
    // acknowledgement confirms; below it only the listing after the file
    // does, and only for a name the card did not hold before.
    void tellsEachFileOutcome_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<bool>("deleteAfter");
        QTest::addColumn<QList<Bytes>>("cardBefore");
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<QStringList>("leftInFolder");

        QTest::newRow("acknowledged")
            << 80 << false << QList<Bytes>{} << "a.txt confirmed, b.txt confirmed"
            << QStringList{"a.txt", "b.txt"};
        QTest::newRow("acknowledged, deleted")
            << 80 << true << QList<Bytes>{} << "a.txt deleted, b.txt deleted" << QStringList{};
        QTest::newRow("unacknowledged") << 79 << false << QList<Bytes>{} << "a.txt sent, b.txt sent"
                                        << QStringList{"a.txt", "b.txt"};
        QTest::newRow("unacknowledged, listed, deleted")
            << 79 << true << QList<Bytes>{} << "a.txt deleted, b.txt deleted" << QStringList{};
        QTest::newRow("unacknowledged, the card had the name")
            << 79 << true << QList<Bytes>{"A       "} << "a.txt sent, b.txt deleted"
            << QStringList{"a.txt"};
    }
    void tellsEachFileOutcome() {
        QFETCH(int, firmware);
        QFETCH(bool, deleteAfter);
        QFETCH(QList<Bytes>, cardBefore);
        QFETCH(QString, outcomes);
        QFETCH(QStringList, leftInFolder);
        WatchRig watch(firmware);
        for (const Bytes& name : cardBefore) {
            watch.rig.link.card.append(name.trimmed());
            watch.rig.link.entries.append({name, 0});
        }
        watch.rig.Write("a.txt", "1 a\r\n");
        watch.rig.Write("b.txt", "22 b\r\n");
        QList<WatchEvent> events = watch.Pass(deleteAfter);
        std::sort(events.begin(), events.end(),
                  [](const auto& x, const auto& y) { return x.file.path < y.file.path; });
        QCOMPARE(Outcomes(events), outcomes);
        QCOMPARE(events.first().file.check.name.deviceName, Bytes("A"));
        QCOMPARE(events.first().file.check.bodySize, 5);
        QCOMPARE(events.last().file.check.bodySize, 6);
        QCOMPARE(events.first().file.source == SourceFate::Kept && deleteAfter,
                 deleteAfter && outcomes.startsWith("a.txt sent"));
        QCOMPARE(QDir(watch.rig.source.path()).entryList(QDir::Files), leftInFolder);
        // Nothing goes twice while it stays as it is.
        const qsizetype headers = watch.rig.link.Wire().count("{<");
        QVERIFY(watch.Pass(deleteAfter).isEmpty());
        QCOMPARE(watch.rig.link.Wire().count("{<"), headers);
    }

    // A file the card refuses is told once and waits until it changes; the
    // corrected file goes.
    void refusedFileToldOnce() {
        WatchRig watch(80);
        watch.rig.Write("bad.txt", "1x2 a\r\n");
        QCOMPARE(Outcomes(watch.Pass(false)), QString("bad.txt skipped"));
        QCOMPARE(watch.rig.window.notices.size(), 1);
        QVERIFY(watch.Pass(false).isEmpty());
        QCOMPARE(watch.rig.window.notices.size(), 1);
        QVERIFY(!watch.rig.link.Wire().contains("{<"));

        QTest::qWait(20); // a time of its own for the new version
        watch.rig.Write("bad.txt", "12 a\r\n");
        QCOMPARE(Outcomes(watch.Pass(false)), QString("bad.txt confirmed"));
    }

    // The card name of a file still in the folder that went to the card is
    // not given to another: that would overwrite it on the card. The file
    // itself, rewritten, keeps its name.
    void cardNameOfASentFileKept() {
        WatchRig watch(80);
        watch.rig.Write("cut1.txt", "1 a\r\n");
        QCOMPARE(Outcomes(watch.Pass(false)), QString("cut1.txt confirmed"));
        watch.rig.Write("Cut 1.txt", "1 b\r\n");
        const QList<WatchEvent> events = watch.Pass(false);
        QCOMPARE(Outcomes(events), QString("Cut 1.txt skipped"));
        QCOMPARE(events.first().file.check.refusal, RefusalKind::SameCardName);
        QCOMPARE(watch.rig.link.Wire().count("{<"), 1);

        QTest::qWait(20);
        watch.rig.Write("cut1.txt", "1 a\r\n22 b\r\n");
        QCOMPARE(Outcomes(watch.Pass(false)), QString("cut1.txt confirmed"));
    }

    // What the card must not get is told without the controller, so that an
    // operator hears of a bad file while the controller is off; the rest is
    // left for it. Two files of one round with one card name: the first goes.
    void refusedWithoutController() {
        CardSessionRig rig(80);
        WatchedFiles watch(0ms);
        rig.Write("bad.txt", "1x2 a\r\n");
        rig.Write("日本.txt", "1 a\r\n");
        rig.Write("cut1.txt", "1 a\r\n");
        rig.Write("Cut 1.txt", "1 b\r\n");
        watch.Observe(LookAtFolder(rig.source.path()).value(), Start);
        QList<WatchEvent> events;
        const auto record = [&](const WatchEvent& event) { events.append(event); };
        QStringList left =
            Names(CheckReadyFiles(watch, rig.source.path(), Start, rig.window, record));
        left.sort();
        QCOMPARE(left, (QStringList{"Cut 1.txt", "cut1.txt"}));
        std::sort(events.begin(), events.end(),
                  [](const auto& x, const auto& y) { return x.file.path < y.file.path; });
        QCOMPARE(Outcomes(events), QString("bad.txt skipped, 日本.txt skipped"));
        QCOMPARE(events[0].file.check.refusal, RefusalKind::LineCheck);
        QCOMPARE(events[1].file.check.refusal, RefusalKind::NoCardName);
        QCOMPARE(rig.window.notices.size(), 2);
        QVERIFY(rig.link.sent.isEmpty());
        QVERIFY(CheckReadyFiles(watch, rig.source.path(), Start, rig.window, record).size() == 2);
        QCOMPARE(events.size(), 2);

        events.clear();
        QVERIFY(SendReadyFiles(watch, rig.session, rig.link, rig.source.path(), {}, Start,
                               rig.window, record));
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].outcome, WatchOutcome::Confirmed);
        QCOMPARE(events[1].outcome, WatchOutcome::Skipped);
        QCOMPARE(events[1].file.check.refusal, RefusalKind::SameCardName);
        QCOMPARE(rig.link.Wire().count("{<"), 1);
        const QString holder = rig.window.Told<FileRefused>().last().check.cardNameHolder;
        QVERIFY2(holder.endsWith(QFileInfo(events[0].file.path).fileName()), qPrintable(holder));
    }

    // The link goes down in the middle of a file: that file is to be sent
    // again, the rest wait, nothing leaves the folder; once the link is back
    // they all go.
    void linkLossLeavesFilesWaiting() {
        WatchRig watch(80);
        watch.rig.Write("a.txt", "1 a\r\n22 a\r\n");
        watch.rig.Write("b.txt", "1 b\r\n22 b\r\n");
        watch.rig.link.dropAfterSend = 1; // the first line of the first file
        bool whole = true;
        const QList<WatchEvent> events = watch.Pass(true, &whole);
        QVERIFY(!whole);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().outcome, WatchOutcome::Retry);
        QCOMPARE(events.first().retryCause, RetryCause::LinkDown);
        QCOMPARE(QDir(watch.rig.source.path()).entryList(QDir::Files),
                 (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(watch.watch.Ready(Start).size(), 2);

        watch.rig.link.Reconnect();
        watch.rig.link.ready = true;
        QList<WatchEvent> again = watch.Pass(true, &whole);
        QVERIFY(whole);
        std::sort(again.begin(), again.end(),
                  [](const auto& x, const auto& y) { return x.file.path < y.file.path; });
        QCOMPARE(Outcomes(again), QString("a.txt deleted, b.txt deleted"));
        QVERIFY(QDir(watch.rig.source.path()).entryList(QDir::Files).isEmpty());
    }

    // A file the controller never takes (no acknowledgement, every time) is
    // sent again after each failure at first, then taken for the file's
    // fault: told once as skipped with the cause and left until it changes;
    // the files behind it then go. Failures of different kinds are the
    // link's, and a changed file starts afresh.
    void fileThatKeepsFailingIsLeft() {
        WatchRig watch(80);
        const QString path = watch.rig.Write("a.txt", "1 big\r\n");
        watch.rig.link.ackFor = [](const Bytes& sent) {
            return sent == "1 big\r\n" ? AckTiming::Never : AckTiming::AtOnce;
        };
        QStringList rounds;
        QList<WatchEvent> last;
        for (int round = 0; round < 4; ++round) {
            const QList<WatchEvent> events = watch.Pass(false);
            rounds.append(Outcomes(events));
            if (!events.isEmpty())
                last = events;
        }
        QCOMPARE(rounds, (QStringList{"a.txt retry", "a.txt retry", "a.txt skipped", ""}));
        QCOMPARE(last.first().failures, FailuresBeforeGivingUp);
        QCOMPARE(last.first().retryCause, RetryCause::NoAcknowledgement);
        // Changed, it is tried again.
        watch.rig.Write("a.txt", "1 small\r\n");
        QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(5),
                                QFileDevice::FileModificationTime);
        QCOMPARE(Outcomes(watch.Pass(false)), QString("a.txt confirmed"));

        // Three failures, but not of one kind: still the link's.
        SeenFile a = Seen("a.txt", 7, 1);
        watch.watch.Observe({a}, Start);
        QCOMPARE(watch.watch.MarkFailed(a, int(RetryCause::LinkDown)), 1);
        QCOMPARE(watch.watch.MarkFailed(a, int(RetryCause::NoAcknowledgement)), 1);
        QCOMPARE(watch.watch.MarkFailed(a, int(RetryCause::NoAcknowledgement)), 2);
        a.stamp.modifiedMs = 2;
        watch.watch.Observe({a}, Start);
        QCOMPARE(watch.watch.MarkFailed(a, int(RetryCause::NoAcknowledgement)), 1);
    }

    // An entry listed whose stamp the system will not give (gone, or a
    // name it reads as another's) is refused once with the check's own
    // reason, rather than waited for without end; the rest go.
    void entryWithoutStampToldOnce() {
        CardSessionRig rig(80);
        WatchedFiles watch(0ms);
        rig.Write("a.txt", "1 a\r\n");
        const QList<SeenFile> gone{Seen("gone.txt", 5)};
        const QList<WatchEvent> events = Round(watch, rig, Start, gone);
        QCOMPARE(Outcomes(events), QString("gone.txt skipped, a.txt confirmed"));
        QCOMPARE(events[0].file.check.refusal, RefusalKind::Unreadable);
        const QString reason = CheckReason(rig.source.filePath("gone.txt"));
        QVERIFY(!reason.isEmpty());
        QCOMPARE(events[0].file.check.unreadableReason, reason);
        QVERIFY(Round(watch, rig, Start + 1s, gone).isEmpty());
        QCOMPARE(rig.link.Wire().count("{<"), 1);
    }

    // A file a writer keeps open waits, its settle time starting again at
    // each look; kept past the bound it is told once as held, and once let
    // go it settles and goes. A new version is held afresh.
    void fileKeptByWriterToldOnceAsHeld() {
        WatchedFiles watch(1s, 10s);
        const SeenFile a = Seen("a.txt", 5);
        watch.Observe({a}, Start);
        QVERIFY(!watch.KeptByWriter(a, Start + 1s));
        QVERIFY(watch.Ready(Start + 1500ms).isEmpty());
        QVERIFY(!watch.KeptByWriter(a, Start + 10s));
        watch.Observe({a}, Start + 11s);
        QVERIFY(watch.KeptByWriter(a, Start + 11s));
        QVERIFY(!watch.KeptByWriter(a, Start + 20s));
        QVERIFY(!watch.KeptByWriter(Seen("a.txt", 6), Start + 30s)); // not the version seen
        QVERIFY(watch.Ready(Start + 20500ms).isEmpty());
        QCOMPARE(Names(watch.Ready(Start + 21s)), QStringList{"a.txt"});

        const SeenFile rewritten = Seen("a.txt", 9);
        watch.Observe({rewritten}, Start + 30s);
        QVERIFY(!watch.KeptByWriter(rewritten, Start + 31s));
        QVERIFY(watch.KeptByWriter(rewritten, Start + 41s));
    }

#ifdef _WIN32
    // The same on the disk: a program that keeps the file open for writing
    // holds it; told once, past the bound, and sent once let go.
    void fileOpenForWritingHeld() {
        CardSessionRig rig(80);
        WatchedFiles watch(0ms, 10s);
        QFile writer(rig.Write("a.txt", "1 a\r\n"));
        QVERIFY(writer.open(QIODevice::Append));
        QVERIFY(Round(watch, rig, Start).isEmpty());
        QCOMPARE(Outcomes(Round(watch, rig, Start + 10s)), QString("a.txt held"));
        QVERIFY(Round(watch, rig, Start + 20s).isEmpty());
        writer.close();
        QCOMPARE(Outcomes(Round(watch, rig, Start + 21s)), QString("a.txt confirmed"));
        QVERIFY(Round(watch, rig, Start + 22s).isEmpty());
    }

    // Names the system takes for a device's or trims, which a share can
    // carry: each refused once, with the reason the check gives.
    void deviceNamesToldOnce() {
        CardSessionRig rig(80);
        WatchedFiles watch(0ms);
        const QStringList names{"con.txt",  "nul.txt", "aux.txt",  "com1.txt",
                                "lpt1.txt", "prn.txt", "com1 .txt"};
        for (const QString& name : names)
            WriteLiteralFile(rig.source.filePath(name));
        QList<WatchEvent> events = Round(watch, rig, Start);
        QCOMPARE(events.size(), names.size());
        for (const WatchEvent& event : events) {
            const QString path = event.file.path;
            QVERIFY2(event.outcome == WatchOutcome::Skipped, qPrintable(path));
            QCOMPARE(event.file.check.refusal, RefusalKind::Unreadable);
            QCOMPARE(event.file.check.unreadableReason, CheckReason(path));
        }
        QVERIFY(Round(watch, rig, Start + 1s).isEmpty());
        QVERIFY(!rig.link.Wire().contains("{<"));
        for (const QString& name : names) // Qt's own removal reaches the device instead
            DeleteFileW(LiteralName(rig.source.filePath(name)).c_str());
    }
#endif

    // A file that changed after it settled is not sent half-written: it
    // waits for its settle time again.
    void changedBeforeSendWaits() {
        WatchRig watch(80);
        watch.rig.Write("a.txt", "1 a\r\n");
        watch.watch.Observe(LookAtFolder(watch.rig.source.path()).value(), Start);
        watch.rig.Write("a.txt", "1 a\r\n22 b\r\n");
        QList<WatchEvent> events;
        QVERIFY(SendReadyFiles(watch.watch, watch.rig.session, watch.rig.link,
                               watch.rig.source.path(), {}, Start + 1s, watch.rig.window,
                               [&](const WatchEvent& event) { events.append(event); }));
        QVERIFY(events.isEmpty());
        QVERIFY(!watch.rig.link.Wire().contains("{<"));
        QCOMPARE(watch.watch.NextSettle(), Start + 1s);
    }
};

QTEST_GUILESS_MAIN(TestWatchedFiles)
#include "test_watched_files.moc"
