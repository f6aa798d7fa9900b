// katrel-cli watch end to end against the controller emulator on 127.0.0.1:
// cut lists dropped into the folder reach the card once each, whole and byte
// for byte; what is not a cut list is left alone; a reboot, a refused file,
// another program's lock and SIGTERM lose nothing and delete nothing the card
// does not have.
#include "link/controller_lock.h"
#include "support/cli_rig.h"
#include "support/closed_port.h"
#include "support/odd_entries.h"
#include "support/watch_process.h"
#include "transfer/source_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace {

// ISO 8601 local time with milliseconds and the offset.
const QRegularExpression LocalTime(
    QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));

// A cut list of `count` lines that names `tag` on each.
QByteArray CutList(int count, const QByteArray& tag) {
    QByteArray content;
    for (int i = 1; i <= count; ++i)
        content += QByteArray::number(i) + " " + tag + "\r\n";
    return content;
}

// Writes the file whole under a name that is no cut list's and then gives it
// its own: with --settle 0 a file seen half written would rightly go half.
void Drop(const QString& path, const QByteArray& content) {
    const QString part = path + ".part";
    WriteFile(part, content);
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("cannot rename %s", qPrintable(part));
}

// Makes a sub-folder with a cut list in it in one rename: the watch, which
// tells a folder named like a cut list again once what it holds changes its
// time, sees it only whole.
void DropFolder(const QString& path, const QString& name, const QByteArray& content) {
    QTemporaryDir staging(path + "-XXXXXX"); // beside it: the rename stays on one file system
    const QString part = staging.filePath("part");
    WriteFile(part + '/' + name, content);
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("cannot rename %s", qPrintable(part));
}

// Settled at once; a test that needs the settle time asks for it.
const QStringList AtOnce{"--json", "--settle", "0"};

// The emulator acknowledges a body's last line before it stores the body:
// waits for the store of a body of the size of `content` under `name`, then
// compares the card's copy.
bool CardHolds(const CliRig& rig, const QString& name, const QByteArray& content) {
    const QString stored = QStringLiteral("store \"%1\" %2 bytes").arg(name).arg(content.size());
    return rig.emulator->waitForTrace(stored, 10000) &&
           ReadFile(rig.card.filePath(name)) == content;
}

bool LockFree(quint16 port, int timeoutMs) {
    const QString path = ControllerLock::PathFor("127.0.0.1", port);
    for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired(); QThread::msleep(50))
        if (!QFile::exists(path))
            return true;
    return !QFile::exists(path);
}

} // namespace

class TestCliWatch : public QObject {
    Q_OBJECT

  private slots:
    // Two files there at the start, two dropped in one by one, ten in a
    // burst: each reaches the card once, byte for byte, with one event of
    // its own; --delete-after takes it from the disk only then.
    void filesDroppedOneByOneAndInABurst_data() {
        QTest::addColumn<QStringList>("emulatorArguments");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("firmware 80: acknowledged") << QStringList() << QStringList() << "confirmed";
        QTest::newRow("firmware 79, --delete-after: proven by the listing")
            << QStringList{"--firmware", "79"} << QStringList{"--delete-after"} << "deleted";
    }
    void filesDroppedOneByOneAndInABurst() {
        QFETCH(QStringList, emulatorArguments);
        QFETCH(QStringList, options);
        QFETCH(QString, outcome);
        const CliRig rig(emulatorArguments, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QMap<QString, QByteArray> files; // card name: content
        const auto drop = [&](const QString& name, const QString& device, int lines) {
            files[device] = CutList(lines, name.toUtf8());
            Drop(rig.Source(name), files[device]);
        };
        drop("early1.txt", "EARLY1", 3);
        drop("early2.TXT", "EARLY2", 4);

        WatchProcess watch(rig.source.path(), rig.emulator->port(), AtOnce + options);
        QVERIFY(watch.WaitFor("watching"));
        QVERIFY2(watch.WaitFor(outcome, {}, 2), qPrintable(watch.ErrorOutput()));
        drop("one.txt", "ONE", 2);
        QVERIFY2(watch.WaitFor(outcome, rig.Source("one.txt")), qPrintable(watch.ErrorOutput()));
        drop("two.txt", "TWO", 5);
        QVERIFY2(watch.WaitFor(outcome, rig.Source("two.txt")), qPrintable(watch.ErrorOutput()));
        for (int i = 0; i < 10; ++i)
            drop(QStringLiteral("burst%1.txt").arg(i), QStringLiteral("BURST%1").arg(i), i + 1);
        QVERIFY2(watch.WaitFor(outcome, {}, 14, 30000), qPrintable(watch.ErrorOutput()));

        for (auto file = files.begin(); file != files.end(); ++file) {
            QVERIFY2(CardHolds(rig, file.key(), file.value()), qPrintable(file.key()));
            QCOMPARE(rig.emulator->countTrace("recv {<" + file.key() + "\\"), 1);
        }
        QStringList expectedCard = files.keys() << "OLD1";
        expectedCard.sort();
        QCOMPARE(rig.CardFiles(), expectedCard);
        const QList<QJsonObject> events = watch.Events();
        QCOMPARE(events.size(), 15); // watching and one per file
        for (const QJsonObject& event : events.mid(1)) {
            const QString name = QFileInfo(event["file"].toString()).fileName();
            const QString device = event["device"].toString();
            QCOMPARE(event["outcome"].toString(), outcome);
            QCOMPARE(event["file"].toString(), rig.Source(name));
            QVERIFY2(files.contains(device), qPrintable(device));
            QCOMPARE(event["bytes"].toInteger(), files[device].size());
            QVERIFY2(LocalTime.match(event["time"].toString()).hasMatch(),
                     qPrintable(event["time"].toString()));
            QCOMPARE(QFileInfo::exists(rig.Source(name)), outcome != "deleted");
        }
        QCOMPARE(events[0]["folder"].toString(), rig.source.path());
        QVERIFY2(watch.StrayLines().isEmpty(), qPrintable(watch.StrayLines().join('\n')));
    }

    // A file written in pieces 300 ms apart, for about two seconds, goes
    // once it has settled, whole; rewritten later it goes again.
    void fileWrittenInPiecesSentOnceWholeAndAgainWhenRewritten() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString path = rig.Source("slow.txt");
        WatchProcess watch(rig.source.path(), rig.emulator->port(), {"--json", "--settle", "1"});
        QVERIFY(watch.WaitFor("watching"));

        QFile writer(path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        QByteArray written;
        for (int piece = 1; piece <= 8; ++piece) {
            if (piece > 1)
                QThread::msleep(300);
            const QByteArray line = QByteArray::number(piece * 100) + " piece\r\n";
            QVERIFY(writer.write(line) == line.size() && writer.flush());
            written += line;
        }
        writer.close();
        QVERIFY2(watch.WaitFor("confirmed", path), qPrintable(watch.ErrorOutput()));
        QVERIFY(CardHolds(rig, "SLOW", written));
        QCOMPARE(watch.Events().last()["bytes"].toInteger(), written.size());
        // Unchanged: not sent again over the settle time and a rescan.
        QVERIFY(!watch.WaitFor("confirmed", path, 2, 5000));
        QCOMPARE(rig.emulator->countTrace("recv {<SLOW\\"), 1);

        const QByteArray rewritten = CutList(3, "again");
        WriteFile(path, rewritten);
        QVERIFY2(watch.WaitFor("confirmed", path, 2), qPrintable(watch.ErrorOutput()));
        QVERIFY(CardHolds(rig, "SLOW", rewritten));
        QCOMPARE(rig.emulator->countTrace("recv {<SLOW\\"), 2);
    }

    // Only the folder's own regular *.txt files are cut lists: the files
    // inside sub-folders and other files are neither sent nor reported, at
    // the start or when they appear later; a sub-folder named like a cut
    // list is told once for what it is.
    void subFoldersAndOtherFilesIgnored() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const auto others = [&](const QString& tag) {
            DropFolder(rig.Source(tag + ".txt"), "inner.txt", "1 inner\r\n");
            WriteFile(rig.Source(tag + "sub/deep.txt"), "1 deep\r\n");
            WriteFile(rig.Source(tag + "notes.dat"), "1 notes\r\n");
            WriteFile(rig.Source(tag + "cut.txt.bak"), "1 backup\r\n");
        };
        others("x");
        WriteFile(rig.Source("first.txt"), "1 first\r\n");

        WatchProcess watch(rig.source.path(), rig.emulator->port(), AtOnce);
        QVERIFY(watch.WaitFor("watching"));
        QVERIFY2(watch.WaitFor("confirmed", rig.Source("first.txt")),
                 qPrintable(watch.ErrorOutput()));
        others("y");
        Drop(rig.Source("later.txt"), "1 later\r\n");
        QVERIFY2(watch.WaitFor("confirmed", rig.Source("later.txt")),
                 qPrintable(watch.ErrorOutput()));
        QVERIFY(CardHolds(rig, "LATER", "1 later\r\n"));
        // A rescan goes by without anything more.
        QVERIFY(!watch.WaitFor("confirmed", {}, 3, 4000));

        QStringList told;
        for (const QJsonObject& event : watch.Events())
            told << event["outcome"].toString() + ' ' + event["file"].toString();
        QVERIFY2(told.size() == 5, qPrintable(told.join("; ")));
        for (const char* folder : {"x.txt", "y.txt"})
            QCOMPARE(watch.Count("skipped", rig.Source(folder)), 1);
        QCOMPARE(rig.CardFiles(), (QStringList{"FIRST", "LATER"}));
        QCOMPARE(rig.emulator->countTrace("recv {<"), 2);
    }

    // The controller reboots half-way through a file and stays down for
    // three seconds, while another file arrives: the link-down is told once,
    // both files go after the link is back, and --delete-after takes from
    // the disk only what the card holds whole.
    void controllerRebootedInTheMiddle() {
        const CliRig rig({"--ack-delay", "20", "--down-for", "3000"}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QByteArray big = CutList(100, "big");
        const QByteArray during = CutList(2, "during");
        WriteFile(rig.Source("big.txt"), big);
        WatchProcess watch(rig.source.path(), rig.emulator->port(),
                           AtOnce + QStringList{"--delete-after"});
        QVERIFY(watch.WaitFor("watching"));
        QVERIFY(rig.emulator->waitForTrace("recv {<BIG\\", 15000));
        QVERIFY(rig.emulator->waitForTrace("recv line", 15000, 10));
        QVERIFY(rig.emulator->reboot());
        QVERIFY(watch.WaitFor("link-down", {}, 1, 15000));
        Drop(rig.Source("during.txt"), during);

        QVERIFY(rig.emulator->waitUntilUp(15000));
        QVERIFY2(watch.WaitFor("deleted", rig.Source("big.txt"), 1, 30000),
                 qPrintable(watch.ErrorOutput()));
        QVERIFY2(watch.WaitFor("deleted", rig.Source("during.txt"), 1, 30000),
                 qPrintable(watch.ErrorOutput()));

        // The reboot came in the middle: the card dropped the half it had.
        QCOMPARE(rig.emulator->countTrace("drop \"BIG\""), 1);
        QCOMPARE(rig.emulator->countTrace("recv {<BIG\\"), 2);
        QVERIFY(CardHolds(rig, "BIG", big));
        QVERIFY(CardHolds(rig, "DURING", during));
        QCOMPARE(rig.CardFiles(), (QStringList{"BIG", "DURING"}));
        QCOMPARE(watch.Count("link-down"), 1);
        QCOMPARE(watch.Count("link-up"), 1);
        QCOMPARE(watch.Count("retry", rig.Source("big.txt")), 1);
        for (const QJsonObject& event : watch.Events())
            if (event["outcome"].toString() == "link-up")
                QCOMPARE(event["address"].toString(),
                         "127.0.0.1:" + QString::number(rig.emulator->port()));
        QVERIFY(watch.process().state() == QProcess::Running);
    }

    // The controller drops every connection at the file's header, as it does
    // when another PC connects to it meanwhile: a link taken away is no fault
    // of the file's. It is sent again each time the link is back, more often
    // than the three failures that give up a file the controller will not
    // acknowledge, told once as a retry, never skipped, and kept on disk.
    void fileWhoseLinkDropsIsNeverGivenUp() {
        // The handshake is eight commands: the ninth is the file's header.
        const CliRig rig({"--close-after", "9"}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString path = rig.Source("doomed.txt");
        WriteFile(path, CutList(3, "doomed"));
        WatchProcess watch(rig.source.path(), rig.emulator->port(),
                           AtOnce + QStringList{"--delete-after"});
        QVERIFY(watch.WaitFor("watching"));
        QVERIFY2(rig.emulator->waitForTrace("recv {<DOOMED\\", 30000, 4),
                 qPrintable(watch.ErrorOutput()));
        QCOMPARE(watch.Count("skipped", path), 0);
        QCOMPARE(watch.Count("retry", path), 1); // told once however often it comes
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(watch.process().state() == QProcess::Running);
    }

    // Files that cannot go, each told once with its reason and left alone
    // however many rescans go by: a line that fails the check, a name with
    // no character the card takes, two names with one card name (one of
    // them goes). Corrected, the bad one goes; a file sent meanwhile is not
    // sent again.
    void refusalsToldOnceAndSentWhenCorrected() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString bad = rig.Source("bad.txt");
        WriteFile(bad, "1 a\r\n1x2 b\r\n");
        WriteFile(rig.Source("good.txt"), "1 good\r\n");
        WriteFile(rig.Source("!!!.txt"), "1 nameless\r\n");
        WriteFile(rig.Source("Cut1.txt"), "1 first\r\n");
        WriteFile(rig.Source("cut1.TXT"), "1 second\r\n");
        const QMap<QString, QString> refused{
            {bad, "line 2: the size is wrong or holds characters a size may not hold: 1x2"},
            {rig.Source("!!!.txt"), "its name has no character the card takes"},
            {rig.Source("Cut1.txt"),
             "its card name CUT1 is already that of " + rig.Source("cut1.TXT")},
            {rig.Source("cut1.TXT"),
             "its card name CUT1 is already that of " + rig.Source("Cut1.txt")}};
        WatchProcess watch(rig.source.path(), rig.emulator->port(), AtOnce);
        QVERIFY(watch.WaitFor("watching"));
        QVERIFY2(watch.WaitFor("skipped", {}, 3), qPrintable(watch.ErrorOutput()));
        QVERIFY2(watch.WaitFor("confirmed", {}, 2), qPrintable(watch.ErrorOutput()));

        // Two rescans and more.
        QVERIFY(!watch.WaitFor("skipped", {}, 4, 7000));
        QStringList confirmed;
        for (const QJsonObject& event : watch.Events()) {
            const QString file = event["file"].toString();
            if (event["outcome"].toString() == "skipped")
                QCOMPARE(event["reason"].toString(), refused.value(file));
            else if (event["outcome"].toString() == "confirmed")
                confirmed << QFileInfo(file).fileName();
        }
        QCOMPARE(watch.Count("skipped", bad), 1);
        QCOMPARE(watch.Count("skipped", rig.Source("!!!.txt")), 1);
        // One of the two goes, the other is told.
        QCOMPARE(confirmed.size(), 2);
        QVERIFY2(confirmed.contains("good.txt"), qPrintable(confirmed.join(", ")));
        const QString cut1 = confirmed.filter("ut1.").value(0);
        QVERIFY2(cut1 == "Cut1.txt" || cut1 == "cut1.TXT", qPrintable(confirmed.join(", ")));
        QCOMPARE(watch.Count("skipped", rig.Source(cut1)), 0);
        QVERIFY(CardHolds(rig, "CUT1", ReadFile(rig.Source(cut1))));
        QCOMPARE(rig.emulator->countTrace("recv {<BAD\\"), 0);

        const QByteArray corrected = "1 a\r\n12 b\r\n";
        Drop(bad, corrected);
        QVERIFY2(watch.WaitFor("confirmed", bad), qPrintable(watch.ErrorOutput()));
        QVERIFY(CardHolds(rig, "BAD", corrected));
        QCOMPARE(watch.Count("skipped"), 3);
        QCOMPARE(watch.Count("confirmed", rig.Source("good.txt")), 1);
        QCOMPARE(rig.emulator->countTrace("recv {<GOOD\\"), 1);
        QCOMPARE(rig.emulator->countTrace("recv {<CUT1\\"), 1);
    }

    // Entries named like cut lists that no read may go through, beside cut
    // lists: a link to nothing, a pipe and a folder. Each is told once with
    // its reason, as the file's and not as the link's; the cut lists go and
    // nothing waits on the pipe.
    void entriesThatAreNoFileToldOnce() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QMap<QString, OddEntry> odd{{rig.Source("gone.txt"), OddEntry::DanglingLink},
                                          {rig.Source("pipe.txt"), OddEntry::Pipe},
                                          {rig.Source("x.txt"), OddEntry::Folder}};
        for (auto entry = odd.begin(); entry != odd.end(); ++entry)
            QVERIFY2(MakeOddEntry(entry.key(), entry.value()), qPrintable(entry.key()));
        Drop(rig.Source("first.txt"), CutList(2, "first"));
        Drop(rig.Source("second.txt"), CutList(3, "second"));

        WatchProcess watch(rig.source.path(), rig.emulator->port(),
                           AtOnce + QStringList{"--delete-after"});
        QVERIFY2(watch.WaitFor("deleted", {}, 2), qPrintable(watch.ErrorOutput()));
        QVERIFY2(watch.WaitFor("skipped", {}, 3), qPrintable(watch.ErrorOutput()));
        // Two rescans and more: still told once each.
        QVERIFY(!watch.WaitFor("skipped", {}, 4, 7000));
        for (auto entry = odd.begin(); entry != odd.end(); ++entry) {
            QCOMPARE(watch.Count("skipped", entry.key()), 1);
            for (const QJsonObject& event : watch.Events())
                if (event["file"].toString() == entry.key())
                    QVERIFY2(event["reason"].toString().contains(OddEntryReason(entry.value())),
                             qPrintable(event["reason"].toString()));
        }
        QCOMPARE(watch.Count("retry"), 0);
        QCOMPARE(watch.Count("link-down"), 0);
        QVERIFY(CardHolds(rig, "FIRST", CutList(2, "first")));
        QVERIFY(CardHolds(rig, "SECOND", CutList(3, "second")));
        QVERIFY(watch.Stop(5000));
        QCOMPARE(watch.process().exitCode(), 0);
    }

    // SIGTERM or SIGINT while a long file goes to a slow controller: the
    // upload is abandoned at once, "stopped" is the last event, the program
    // ends with 0 and its lock released, the file stays on disk and the card
    // loses nothing.
    void stoppedInTheMiddleOfAnUpload_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void stoppedInTheMiddleOfAnUpload() {
        QFETCH(int, signal);
        const CliRig rig({"--ack-delay", "50"}, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QByteArray content = CutList(200, "slow");
        const QString path = rig.Source("slow.txt");
        WriteFile(path, content);
        WatchProcess watch(rig.source.path(), rig.emulator->port(),
                           AtOnce + QStringList{"--delete-after"});
        QVERIFY(watch.WaitFor("watching"));
        QVERIFY(rig.emulator->waitForTrace("recv {<SLOW\\", 15000));
        QVERIFY(rig.emulator->waitForTrace("recv line", 15000, 5));

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QVERIFY(watch.Stop(5000, signal));
        qInfo("ended %lld ms after the signal", sinceSignal.elapsed());
        QCOMPARE(watch.process().exitCode(), 0);
        const QList<QJsonObject> events = watch.Events();
        QCOMPARE(events.last()["outcome"].toString(), QString("stopped"));
        QCOMPARE(events.size(), 2); // watching, stopped
        QCOMPARE(ReadFile(path), content);
        QVERIFY(rig.emulator->waitForTrace("drop \"SLOW\"", 5000));
        QCOMPARE(rig.CardFiles(), QStringList{"OLD1"});
        QCOMPARE(rig.emulator->countTrace("recv {/"), 0);
        QVERIFY(LockFree(rig.emulator->port(), 0));
    }

    // The folder goes away, as a share does when the network drops, and
    // comes back: told once, watched again, what was sent and is unchanged
    // not sent again, what came meanwhile sent.
    void folderAwayAndBack() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString share = rig.Source("share");
        const QString away = rig.Source("away");
        WriteFile(share + "/one.txt", "1 one\r\n");
        WatchProcess watch(share, rig.emulator->port(), AtOnce);
        QVERIFY(watch.WaitFor("watching"));
        QVERIFY2(watch.WaitFor("confirmed", JoinSourcePath(share, "one.txt")),
                 qPrintable(watch.ErrorOutput()));

        QVERIFY(QDir().rename(share, away));
        QVERIFY(watch.WaitFor("folder-unreadable"));
        QCOMPARE(watch.Events().last()["folder"].toString(), share);
        Drop(away + "/two.txt", "1 two\r\n");
        QVERIFY(QDir().rename(away, share));
        QVERIFY(watch.WaitFor("watching", {}, 2));
        QVERIFY2(watch.WaitFor("confirmed", JoinSourcePath(share, "two.txt")),
                 qPrintable(watch.ErrorOutput()));
        QVERIFY(CardHolds(rig, "TWO", "1 two\r\n"));
        QCOMPARE(watch.Count("folder-unreadable"), 1);
        QCOMPARE(watch.Count("confirmed"), 2);
        QCOMPARE(rig.emulator->countTrace("recv {<ONE\\"), 1);
    }

    // Started while its share is not up yet (a network drive that comes up
    // after the logon): told as away, waited for, and watched once it is
    // there; nothing is connected to before it has a file.
    void folderAwayAtStart() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString share = rig.Source("share");
        WatchProcess watch(share, rig.emulator->port(), AtOnce);
        QVERIFY2(watch.WaitFor("folder-unreadable"), qPrintable(watch.ErrorOutput()));
        QCOMPARE(watch.Events().first()["outcome"].toString(), QString("folder-unreadable"));
        QCOMPARE(watch.Events().first()["folder"].toString(), share);
        QCOMPARE(rig.emulator->countTrace("connect"), 0);

        DropFolder(share, "one.txt", "1 one\r\n");
        QVERIFY2(watch.WaitFor("watching"), qPrintable(watch.ErrorOutput()));
        QVERIFY2(watch.WaitFor("confirmed", JoinSourcePath(share, "one.txt")),
                 qPrintable(watch.ErrorOutput()));
        QVERIFY(CardHolds(rig, "ONE", "1 one\r\n"));
        QCOMPARE(watch.Count("folder-unreadable"), 1);
        QCOMPARE(watch.Count("watching"), 1);
    }

    // The controller off from the start: watch says so once, however many
    // connects fail, keeps waiting, and a signal still ends it at once.
    void controllerOffStoppedWhileWaiting() {
        const ClosedPort off;
        QTemporaryDir folder;
        const QString path = JoinSourcePath(folder.path(), "one.txt");
        WriteFile(path, "1 one\r\n");
        WatchProcess watch(folder.path(), off.Port(), AtOnce + QStringList{"--delete-after"});
        QVERIFY(watch.WaitFor("link-down", {}, 1, 15000));
        QCOMPARE(watch.Events().last()["reason"].toString(),
                 QStringLiteral("cannot connect to 127.0.0.1:%1: refused or unreachable")
                     .arg(off.Port()));
        // The reconnect schedule's first tries go by.
        QVERIFY(!watch.WaitFor("link-down", {}, 2, 4000));
        QVERIFY(watch.process().state() == QProcess::Running);

        QVERIFY(watch.Stop(5000));
        QCOMPARE(watch.process().exitCode(), 0);
        QCOMPARE(watch.Events().last()["outcome"].toString(), QString("stopped"));
        QCOMPARE(watch.Events().size(), 3); // watching, link-down, stopped
        QVERIFY(QFileInfo::exists(path));
    }

    // With nothing pending watch lets go of the controller: another
    // katrel-cli lists the card, and the next file still goes. While another
    // program holds the controller, watch says so once and waits.
    void controllerLeftFreeBetweenFiles() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source("one.txt"), "1 one\r\n");
        WatchProcess watch(rig.source.path(), rig.emulator->port(), AtOnce);
        QVERIFY(watch.WaitFor("watching"));
        QVERIFY2(watch.WaitFor("confirmed", rig.Source("one.txt")),
                 qPrintable(watch.ErrorOutput()));
        QVERIFY(CardHolds(rig, "ONE", "1 one\r\n"));
        QVERIFY(LockFree(rig.emulator->port(), 10000));

        const CliOutcome list = rig.Run({"list"});
        QVERIFY(list.finished);
        QCOMPARE(list.exitCode, 0);
        QCOMPARE(list.out, QString("ONE       200\n"));
        Drop(rig.Source("two.txt"), "1 two\r\n");
        QVERIFY2(watch.WaitFor("confirmed", rig.Source("two.txt")),
                 qPrintable(watch.ErrorOutput()));
        QVERIFY(LockFree(rig.emulator->port(), 10000));

        ControllerLock lock("127.0.0.1", rig.emulator->port());
        QVERIFY(lock.Take({}));
        Drop(rig.Source("three.txt"), "1 three\r\n");
        QVERIFY(watch.WaitFor("busy"));
        QVERIFY(watch.Events().last()["reason"].toString().startsWith(
            QStringLiteral("the controller is in use by %1, pid %2, since ")
                .arg(QCoreApplication::applicationName())
                .arg(QCoreApplication::applicationPid())));
        QVERIFY(!watch.WaitFor("busy", {}, 2, 4000));
        QCOMPARE(rig.emulator->countTrace("recv {<THREE\\"), 0);
        lock.Release();
        QVERIFY2(watch.WaitFor("confirmed", rig.Source("three.txt")),
                 qPrintable(watch.ErrorOutput()));
        QVERIFY(CardHolds(rig, "THREE", "1 three\r\n"));
        QCOMPARE(rig.CardFiles(), (QStringList{"ONE", "THREE", "TWO"}));
    }

    // The text lines, whole: the time, then the outcome and its words; a
    // file the card cannot be shown to hold is "sent" and stays on disk.
    void textLines_data() {
        QTest::addColumn<QStringList>("emulatorArguments");
        QTest::addColumn<QStringList>("cardFiles");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("told"); // %1: the file
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("zone");   // TZ, in the POSIX form that needs no zone files
        QTest::addColumn<QString>("offset"); // how the times end
        QTest::newRow("firmware 80, 5:30 east")
            << QStringList() << QStringList() << QStringList() << "confirmed %1 as ONE, 7 bytes"
            << true << "XST-5:30"
            << "+05:30";
        QTest::newRow("firmware 80, --delete-after, 3:30 west")
            << QStringList() << QStringList() << QStringList{"--delete-after"}
            << "deleted %1 as ONE, 7 bytes" << false << "YST3:30"
            << "-03:30";
        QTest::newRow("firmware 79, UTC")
            << QStringList{"--firmware", "79"} << QStringList() << QStringList()
            << "sent %1 as ONE, 7 bytes" << true << "UTC0"
            << "+00:00";
        // The card's ONE is from a file the journal has no record of: only
        // --replace sends over it.
        QTest::newRow("firmware 79, --delete-after, the card had ONE already, UTC")
            << QStringList{"--firmware", "79"} << QStringList{"ONE"}
            << QStringList{"--delete-after", "--replace"}
            << "sent %1 as ONE, 7 bytes; left on disk: the card could not be shown to hold it"
            << true << "UTC0"
            << "+00:00";
    }
    void textLines() {
        QFETCH(QStringList, emulatorArguments);
        QFETCH(QStringList, cardFiles);
        QFETCH(QStringList, options);
        QFETCH(QString, told);
        QFETCH(bool, kept);
        QFETCH(QString, zone);
        QFETCH(QString, offset);
        const CliRig rig(emulatorArguments, cardFiles);
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString path = rig.Source("one.txt");
        WriteFile(path, "1 one\r\n");
        // A journal of the row's own: the rows before sent their one.txt,
        // another cut list, to a controller of the same serial number.
        QTemporaryDir journalHome;
        WatchProcess watch(rig.source.path(), rig.emulator->port(),
                           QStringList{"--settle", "0"} + options,
                           {"TZ=" + zone, "XDG_DATA_HOME=" + journalHome.path()});
        const QString outcome = told.section(' ', 0, 0);
        QVERIFY2(watch.WaitForLine(QRegularExpression(" " + outcome + " ")),
                 qPrintable(watch.ErrorOutput()));
        QVERIFY(watch.Stop(5000));
        QCOMPARE(watch.process().exitCode(), 0);

        const QStringList lines = watch.Lines();
        QCOMPARE(lines.size(), 3);
        const QStringList expected{"watching " + rig.source.path(), told.arg(path), "stopped"};
        for (int i = 0; i < 3; ++i) {
            const QString time = lines[i].section(' ', 0, 0);
            QVERIFY2(LocalTime.match(time).hasMatch() && time.endsWith(offset),
                     qPrintable(lines[i]));
            QCOMPARE(lines[i].section(' ', 1), expected[i]);
        }
        QCOMPARE(QFileInfo::exists(path), kept);
    }

    // A folder that is not there, or a file in its place: exit 2 before
    // anything reaches the controller.
    // A path that is a file is a mistake on the command line: the watch ends
    // at once. A folder not there is waited for (folderAwayAtStart).
    void notAFolder() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source("one.txt"), "1 one\r\n");

        const CliOutcome outcome = rig.Run({"watch", rig.Source("one.txt"), "--settle", "0"});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.out.isEmpty(), qPrintable(outcome.out));
        QVERIFY2(!outcome.err.isEmpty(), "no reason given");
        QCOMPARE(rig.emulator->countTrace("connect"), 0);
    }
};

QTEST_GUILESS_MAIN(TestCliWatch)
#include "test_cli_watch.moc"
