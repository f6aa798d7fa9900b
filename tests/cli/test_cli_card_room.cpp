// katrel-cli upload and watch end to end against an emulator whose card has
// a size: a full card is emptied for the file that makes the room, the card
// never gets more than it had free, and a cut list of the same name from
// another folder does not take the first one's place on the card.
#include "journal/journal_location.h"
#include "support/cli_rig.h"
#include "support/watch_process.h"

#include <QDate>
#include <QDir>
#include <QTest>

namespace {

// A cut list of exactly `bytes` bytes, one line of `fill`.
QByteArray CutOf(qsizetype bytes, char fill = 'x') {
    return "1 " + QByteArray(bytes - 4, fill) + "\r\n";
}

QString NoRoom(const QString& path, int freeBytes, qsizetype size) {
    return QStringLiteral("katrel-cli: %1 was not uploaded: the card has %2 bytes free, the file "
                          "takes %3\n")
        .arg(path)
        .arg(freeBytes)
        .arg(size);
}

const QString Raskroy = QStringLiteral("раскрой.txt");
const QByteArray Order1001Cuts = "600 400 2\r\n";
const QByteArray Order1002Cuts = "720 300 4\r\n";

} // namespace

class TestCliCardRoom : public QObject {
    Q_OBJECT

  private slots:
    // The emulators all report one serial number: each case starts from an
    // empty journal, so that no case's card names stand in another's.
    void init() { QDir(JournalFolder()).removeRecursively(); }

    // Card files that fill the card leave it 0 bytes free: --delete-before
    // empties it, since that is what makes the room, and the file goes.
    void fullCardEmptiedAndRefilled() {
        const CliRig rig({"--capacity", "1000"}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.card.filePath("OLD1"), QByteArray(600, 'o'));
        WriteFile(rig.card.filePath("OLD2"), QByteArray(400, 'o'));
        const QByteArray cuts = CutOf(90);
        WriteFile(rig.Source("new.txt"), cuts);

        const CliOutcome outcome = rig.Run({"upload", "--delete-before", rig.Source("new.txt")});

        QVERIFY(outcome.finished);
        QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
        QVERIFY2(!outcome.err.contains("left as it is"), qPrintable(outcome.err));
        QCOMPARE(rig.CardFiles(), QStringList{"NEW"});
        QCOMPARE(ReadFile(rig.card.filePath("NEW")), cuts);
    }

    // A card of 1000 bytes: each file is held against what the card had free
    // less what this upload has put on it. One refused for room stays on
    // disk and is named with the figure it was held against. A folder is
    // sent in its own order, so which of two equal files goes is not fixed.
    void cardNeverGetsMoreThanItHadFree_data() {
        QTest::addColumn<int>("onCardBefore"); // bytes of a file there first; 0: none
        QTest::addColumn<int>("size");         // of each of a.txt, b.txt, …
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("asFolder"); // the folder, or each file's path
        QTest::addColumn<bool>("deleteBefore");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("refusedAgainst"); // -1: none refused

        QTest::newRow("two of 600, the folder") << 0 << 600 << 2 << true << false << 1 << 400;
        QTest::newRow("two of 600, two paths") << 0 << 600 << 2 << false << false << 1 << 400;
        QTest::newRow("three of 300") << 0 << 300 << 3 << true << false << 3 << -1;
        QTest::newRow("--delete-before over a 900-byte file")
            << 900 << 600 << 2 << true << true << 1 << 400;
    }
    void cardNeverGetsMoreThanItHadFree() {
        QFETCH(int, onCardBefore);
        QFETCH(int, size);
        QFETCH(int, count);
        QFETCH(bool, asFolder);
        QFETCH(bool, deleteBefore);
        QFETCH(int, sent);
        QFETCH(int, refusedAgainst);
        const CliRig rig({"--capacity", "1000"}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        if (onCardBefore > 0)
            WriteFile(rig.card.filePath("OLD"), QByteArray(onCardBefore, 'o'));
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths.append(rig.Source(QChar(u'a' + i) + QStringLiteral(".txt")));
            WriteFile(paths.last(), CutOf(size, char('a' + i)));
        }
        QStringList arguments{"upload"};
        if (deleteBefore)
            arguments.append("--delete-before");
        arguments += asFolder ? QStringList{rig.source.path()} : paths;

        const CliOutcome outcome = rig.Run(arguments);

        QVERIFY(outcome.finished);
        const QStringList card = rig.CardFiles();
        QCOMPARE(card.size(), sent);
        QStringList refused = paths;
        for (const QString& name : card) {
            const QString source = rig.Source(name.toLower() + ".txt");
            QVERIFY2(refused.removeOne(source), qPrintable(name));
            QCOMPARE(ReadFile(rig.card.filePath(name)), ReadFile(source));
        }
        QCOMPARE(rig.emulator->countTrace("recv {<"), sent);
        for (const QString& path : paths)
            QVERIFY(QFileInfo::exists(path));
        if (refusedAgainst < 0) {
            QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
            return;
        }
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(refused.size(), 1);
        QVERIFY2(outcome.err.endsWith(NoRoom(refused.first(), refusedAgainst, size)),
                 qPrintable(outcome.err));
        QCOMPARE(outcome.err.count(" was not uploaded"), 1);
    }

    // Order 1001's раскрой.txt is on the card; order 1002's file of the same
    // name is another cut list: refused, the first named, the card keeps
    // 1001's; --replace sends it.
    void sameNameFromAnotherFolder() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString first = rig.Source("1001/" + Raskroy);
        const QString second = rig.Source("1002/" + Raskroy);
        WriteFile(first, Order1001Cuts);
        WriteFile(second, Order1002Cuts);
        const CliOutcome sent = rig.Run({"upload", first});
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));

        const CliOutcome refused = rig.Run({"upload", second});

        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("the card already holds RASKROY, sent from " + first +
                                      " on " + QDate::currentDate().toString("yyyy-MM-dd")),
                 qPrintable(refused.err));
        QCOMPARE(ReadFile(rig.card.filePath("RASKROY")), Order1001Cuts);
        QVERIFY(QFileInfo::exists(second));

        const CliOutcome replaced = rig.Run({"upload", "--replace", second});
        QVERIFY2(replaced.exitCode == 0, qPrintable(replaced.err));
        QCOMPARE(ReadFile(rig.card.filePath("RASKROY")), Order1002Cuts);
    }

    // The watch over order 1002's folder meets the same rule: the file is
    // skipped once, with the first file named, and the card keeps 1001's.
    void watchOverAnotherFolderSkipsTheSameName() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString first = rig.Source("1001/" + Raskroy);
        const QString second = rig.Source("1002/" + Raskroy);
        WriteFile(first, Order1001Cuts);
        WriteFile(second, Order1002Cuts);
        QCOMPARE(rig.Run({"upload", first}).exitCode, 0);

        WatchProcess watch(QFileInfo(second).path(), rig.emulator->port(),
                           {"--json", "--settle", "0"});
        QVERIFY2(watch.WaitFor("skipped", second), qPrintable(watch.ErrorOutput()));
        QTest::qWait(500); // the rounds after it tell it no more
        QCOMPARE(watch.Count("skipped", second), 1);
        QString reason;
        for (const QJsonObject& event : watch.Events())
            if (event["outcome"].toString() == "skipped")
                reason = event["reason"].toString();
        QVERIFY2(reason.startsWith("the card already holds RASKROY, sent from " + first + " on "),
                 qPrintable(reason));
        QVERIFY(watch.Stop(5000));
        QCOMPARE(ReadFile(rig.card.filePath("RASKROY")), Order1001Cuts);
        QVERIFY(QFileInfo::exists(second));
    }
};

QTEST_GUILESS_MAIN(TestCliCardRoom)
#include "test_cli_card_room.moc"
