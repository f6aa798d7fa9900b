// katrel-cli upload and list end to end against the emulator, where a card
// name is shared, an old card file stands in for a new one, the card would
// be emptied for nothing, the free space is short, or the controller pushes
// listings and keeps odd names: nothing is lost and the operator hears why.
#include "support/cli_rig.h"
#include "support/odd_entries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <map>

namespace {

const QByteArray CutList = "1 a\r\n22 b\r\n"; // 11 bytes

} // namespace

class TestCliUploadSafety : public QObject {
    Q_OBJECT

  private slots:
    // Two files of one upload with one card name: the first goes and leaves
    // the disk, the second stays where it is and the program says why.
    void sharedCardName_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("cardFile");
        QTest::addColumn<QString>("cardName");
        QTest::newRow("letter case") << "Cut1.txt"
                                     << "cut1.TXT"
                                     << "CUT1"
                                     << "CUT1";
        QTest::newRow("first eight bytes") << "Щеколда1.txt"
                                           << "Щеколда2.txt"
                                           << "SHCHEKOLDA1"
                                           << "SHCHEKOL";
    }
    void sharedCardName() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, cardFile);
        QFETCH(QString, cardName);
        const CliRig rig({}, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source(first), "1 first\r\n");
        WriteFile(rig.Source(second), "2 second\r\n");

        const CliOutcome outcome =
            rig.Run({"upload", rig.Source(first), rig.Source(second), "--delete-after"});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 1);
        QStringList expected{cardFile, "OLD1"};
        expected.sort();
        QCOMPARE(rig.CardFiles(), expected);
        QCOMPARE(ReadFile(rig.card.filePath(cardFile)), QByteArray("1 first\r\n"));
        QVERIFY(!QFileInfo::exists(rig.Source(first)));
        QVERIFY(QFileInfo::exists(rig.Source(second)));
        // Told once, at the end, naming both files.
        QVERIFY2(outcome.err.endsWith("katrel-cli: " + rig.Source(second) +
                                      " was not uploaded: its card name " + cardName +
                                      " is already that of " + rig.Source(first) + "\n"),
                 qPrintable(outcome.err));
        QCOMPARE(outcome.err.count(rig.Source(second) + " was not uploaded"), 1);
    }

    // Firmware 79: the card held BIG before the upload, so a listing that
    // names BIG afterwards proves nothing; big.txt stays on disk whether or
    // not the controller kept the new body. (The journal has no record of
    // the old BIG: without --replace it would not be sent at all.)
    void oldCardFileOfTheSameName_data() {
        QTest::addColumn<bool>("keepsBodies");
        QTest::newRow("the controller keeps no body") << false;
        QTest::newRow("the controller keeps it") << true;
    }
    void oldCardFileOfTheSameName() {
        QFETCH(bool, keepsBodies);
        QStringList emulatorArguments{"--firmware", "79"};
        if (!keepsBodies)
            emulatorArguments.append("--keep-no-bodies");
        const CliRig rig(emulatorArguments, {"BIG"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString source = rig.Source("big.txt");
        WriteFile(source, CutList);

        const CliOutcome outcome = rig.Run({"upload", source, "--delete-after", "--replace"});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(QFileInfo::exists(source));
        QCOMPARE(ReadFile(rig.card.filePath("BIG")), keepsBodies ? CutList : "9 old\r\n");
        QCOMPARE(outcome.err.count("left on disk"), 1);
        QVERIFY2(outcome.err.endsWith("katrel-cli: " + source +
                                      " was sent but is left on disk: the card could not be "
                                      "shown to hold it\n"),
                 qPrintable(outcome.err));
    }

    // A file the card has no room for, or that the line check rejects, is
    // not uploaded, and the program says why, once; with --delete-before the
    // card keeps its files when nothing would go in their place.
    void fileThatCannotGo_data() {
        QTest::addColumn<QStringList>("emulatorArguments");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("deleteBefore");
        QTest::addColumn<QString>("precheck"); // the first line; empty: none expected
        QTest::addColumn<QString>("reason");

        QTest::newRow("free space smaller than the file")
            << QStringList{"--free", "5"} << CutList << false << ""
            << "the card has 5 bytes free, the file takes 11";
        QTest::newRow("free space as large as the file")
            << QStringList{"--free", "11"} << CutList << false << ""
            << "the card has 11 bytes free, the file takes 11";
        QTest::newRow("line check, --delete-before")
            << QStringList() << QByteArray("1 a\r\n1x2 b\r\n") << true
            << "the card is left as it is: no file can be uploaded"
            << "line 2: the size is wrong or holds characters a size may not hold: 1x2";
    }
    void fileThatCannotGo() {
        QFETCH(QStringList, emulatorArguments);
        QFETCH(QByteArray, content);
        QFETCH(bool, deleteBefore);
        QFETCH(QString, precheck);
        QFETCH(QString, reason);
        const CliRig rig(emulatorArguments, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString source = rig.Source("cut.txt");
        WriteFile(source, content);
        QStringList arguments{"upload", source};
        if (deleteBefore)
            arguments.append("--delete-before");

        const CliOutcome outcome = rig.Run(arguments);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(rig.CardFiles(), QStringList{"OLD1"});
        QVERIFY(rig.emulator->countTrace("recv {/OLD1\\}") == 0);
        if (!precheck.isEmpty())
            QVERIFY2(outcome.err.startsWith(precheck + "\n"), qPrintable(outcome.err));
        QVERIFY2(
            outcome.err.endsWith("katrel-cli: " + source + " was not uploaded: " + reason + "\n"),
            qPrintable(outcome.err));
    }

    // A free-space figure below -1 is no figure the controller can mean, as
    // -1 is none: info and info --json show none, and the upload is not held
    // against it.
    void freeFigureBelowMinusOneIsNone_data() {
        QTest::addColumn<QString>("reply");
        QTest::newRow("-1, the controller's none") << "Q=-1";
        QTest::newRow("-5") << "Q=-5";
        QTest::newRow("the lowest 64-bit figure") << "Q=-9223372036854775808";
    }
    void freeFigureBelowMinusOneIsNone() {
        QFETCH(QString, reply);
        const CliRig rig({"--bad", reply}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));

        const CliOutcome info = rig.Run({"info"});
        QCOMPARE(info.exitCode, 0);
        QVERIFY2(info.out.contains("firmware: 80\n") && !info.out.contains("free"),
                 qPrintable(info.out));
        const CliOutcome json = rig.Run({"info", "--json"});
        QCOMPARE(json.exitCode, 0);
        QVERIFY2(json.out.contains("\"free\":null"), qPrintable(json.out));

        const QString source = rig.Source("cut.txt");
        WriteFile(source, CutList);
        const CliOutcome upload = rig.Run({"upload", source});
        QVERIFY2(upload.exitCode == 0, qPrintable(upload.err));
        QCOMPARE(rig.CardFiles(), QStringList{"CUT"});
    }

    // A folder whose entries named like cut lists include a pipe, a link to
    // a device, a link to nothing and a sub-folder: with --delete-before and
    // --delete-after nothing hangs (the controller's lock is let go), the card
    // is emptied since files will go, every good file goes and leaves the
    // disk, and each odd entry is named with its reason.
    void folderWithEntriesThatAreNoFile() {
        const CliRig rig({}, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source("a.txt"), "1 a\r\n");
        WriteFile(rig.Source("z.txt"), "2 z\r\n");
        const std::map<QString, OddEntry> odd = {{"pipe.txt", OddEntry::Pipe},
                                                 {"zero.txt", OddEntry::DeviceLink},
                                                 {"dangling.txt", OddEntry::DanglingLink},
                                                 {"x.txt", OddEntry::Folder}};
        for (const auto& [name, entry] : odd)
            QVERIFY(MakeOddEntry(rig.Source(name), entry));

        const CliOutcome outcome =
            rig.Run({"upload", rig.source.path(), "--delete-before", "--delete-after"});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(rig.CardFiles(), (QStringList{"A", "Z"}));
        QVERIFY(!QFileInfo::exists(rig.Source("a.txt")) && !QFileInfo::exists(rig.Source("z.txt")));
        for (const auto& [name, entry] : odd)
            QVERIFY2(outcome.err.contains("katrel-cli: " + rig.Source(name) +
                                          " was not uploaded: it could not be read: Cannot open "
                                          "file \"" +
                                          rig.Source(name) + "\". " + OddEntryReason(entry) + "\n"),
                     qPrintable(name + "\n" + outcome.err));
    }

    // list prints the card as its last listing shows it, also when the
    // controller pushes listings of its own meanwhile; control bytes and a
    // backslash in a name are escaped in the lines and exact in JSON.
    void listShowsTheCardOnce() {
        const CliRig rig({"--push-after-listing", "2"}, {"A\r\nB", "C\\D", "E"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));

        const CliOutcome text = rig.Run({"list"});
        QVERIFY2(text.finished && text.exitCode == 0, qPrintable(text.err));
        QCOMPARE(text.out, QString("A\\r\\nB    200\nC\\\\D      200\nE         200\n"));
        QVERIFY(rig.emulator->countTrace("push") >= 2);

        const CliOutcome json = rig.Run({"list", "--json"});
        QVERIFY2(json.finished && json.exitCode == 0, qPrintable(json.err));
        const QJsonArray files = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QCOMPARE(files.size(), 3);
        QCOMPARE(files[0].toObject()["name"].toString(), QString("A\r\nB"));
        QCOMPARE(files[1].toObject()["name"].toString(), QString("C\\D"));
    }

    // Listings pushed below one another fill the program's 1001 lines: the
    // last is cut, and list says so.
    void listCutAtTheBoundSaysSo() {
        QStringList names;
        for (int i = 0; i < 255; ++i)
            names.append(QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0')));
        const CliRig rig({"--push-after-listing", "3"}, names);
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));

        const CliOutcome outcome = rig.Run({"list"});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 1);
        // Three listings of 255 before it leave 1001 - 765 lines to the last.
        QCOMPARE(outcome.out.count('\n'), 236);
        QVERIFY(outcome.out.startsWith("F000      200\n"));
        QCOMPARE(outcome.err,
                 QString("katrel-cli: the listing was cut at 1001 entries: 19 more not shown\n"));
    }
};

QTEST_GUILESS_MAIN(TestCliUploadSafety)
#include "test_cli_upload_safety.moc"
