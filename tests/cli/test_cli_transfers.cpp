// katrel-cli end to end against the controller emulator on 127.0.0.1: the
// reports, uploads, deletes and the label, each as the card folder and the
// emulator's trace show them afterwards.
#include "support/cli_rig.h"
#include "transfer/source_folder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QByteArray CutList = "1 a\r\n22 b\r\n";

} // namespace

class TestCliTransfers : public QObject {
    Q_OBJECT

  private slots:
    // What the handshake and the listing reported, as lines or as JSON; the
    // free space only when the controller gives a figure.
    void reports_data() {
        QTest::addColumn<QStringList>("emulatorArguments");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("expected");

        const QStringList controller = {
            "--serial", "4321",       "--min", "0.25",   "--max",  "5000",          "--mode",
            "2",        "--accuracy", "3",     "--free", "123456", "--file-status", "CUT1=50"};
        QTest::newRow("info") << controller << QStringList{"info"}
                              << QByteArray("serial: 4321\nminimum: 0.25\nmaximum: 5000\nmode: "
                                            "2\nstate: 0\naccuracy: 3\nfirmware: 80\nfree: "
                                            "123456\n");
        QTest::newRow("info below firmware 80: no free space")
            << QStringList{"--firmware", "79", "--free", "5"} << QStringList{"info"}
            << QByteArray("serial: 1234\nminimum: 0.5\nmaximum: 6000\nmode: 1\nstate: "
                          "0\naccuracy: 1\nfirmware: 79\n");
        QTest::newRow("info --json") << controller << QStringList{"info", "--json"}
                                     << QByteArray(R"({"serial": "4321", "minimum": 0.25,
            "maximum": 5000, "mode": 2, "state": 0, "accuracy": 3, "firmware": "80",
            "free": 123456})");
        QTest::newRow("info --json, no figure")
            << QStringList{"--firmware", "80"} << QStringList{"info", "--json"}
            << QByteArray(R"({"serial": "1234",
            "minimum": 0.5, "maximum": 6000, "mode": 1, "state": 0, "accuracy": 1,
            "firmware": "80", "free": null})");
        QTest::newRow("list") << controller << QStringList{"list"}
                              << QByteArray("CUT1      50\nCUT2      200\nПРОБА     200\n"
                                            "free: 123456\n");
        QTest::newRow("list, every reply in two halves")
            << (QStringList(controller) << "--split") << QStringList{"list"}
            << QByteArray("CUT1      50\nCUT2      200\nПРОБА     200\nfree: 123456\n");
        QTest::newRow("list --json")
            << controller << QStringList{"list", "--json"}
            << QByteArray(R"([{"name": "CUT1", "status": 50}, {"name": "CUT2", "status": 200},
                              {"name": "ПРОБА", "status": 200}])");
    }
    void reports() {
        QFETCH(QStringList, emulatorArguments);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, expected);
        const CliRig rig(emulatorArguments, {"CUT1", "CUT2", "ПРОБА"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));

        const CliOutcome outcome = rig.Run(arguments);
        QVERIFY2(outcome.finished && outcome.exitCode == 0, qPrintable(outcome.err));
        if (arguments.contains("--json")) {
            QJsonParseError error;
            const QJsonDocument printed = QJsonDocument::fromJson(outcome.out.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(outcome.out));
            QVERIFY(outcome.out.endsWith("\n") && outcome.out.count('\n') == 1);
            QCOMPARE(printed, QJsonDocument::fromJson(expected));
        } else {
            QCOMPARE(outcome.out, QString::fromUtf8(expected));
        }
    }

    // One cut list uploaded: what reaches the card, what stays on disk and
    // how the program ends.
    void upload_data() {
        QTest::addColumn<QStringList>("emulatorArguments");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("sourceKept");
        QTest::addColumn<QStringList>("cardAfter");
        QTest::addColumn<QString>("errorOutput"); // a pattern

        QTest::newRow("firmware 80")
            << QStringList() << QStringList() << CutList << 0 << true << QStringList{"CUT", "OLD1"}
            << "^cut\\.txt 45%\ncut\\.txt 100%\n$";
        QTest::newRow("firmware 80, --delete-after")
            << QStringList() << QStringList{"--delete-after"} << CutList << 0 << false
            << QStringList{"CUT", "OLD1"} << "cut\\.txt 100%\n$";
        // The listing asked for on the last acknowledgement meets that
        // acknowledgement's line end still on its way.
        QTest::newRow("firmware 80, every reply in two halves, --delete-after")
            << QStringList{"--split"} << QStringList{"--delete-after"} << CutList << 0 << false
            << QStringList{"CUT", "OLD1"} << "cut\\.txt 100%\n$";
        QTest::newRow("firmware 79, --delete-after confirmed by the listing")
            << QStringList{"--firmware", "79"} << QStringList{"--delete-after"} << CutList << 0
            << false << QStringList{"CUT", "OLD1"} << "cut\\.txt 100%\n$";
        QTest::newRow("--delete-before")
            << QStringList() << QStringList{"--delete-before"} << CutList << 0 << true
            << QStringList{"CUT"} << "cut\\.txt 100%\n$";
        QTest::newRow("line check fails, --delete-after")
            << QStringList() << QStringList{"--delete-after"} << QByteArray("1x2 a\r\n") << 1
            << true << QStringList{"OLD1"}
            << "^katrel-cli: .*cut\\.txt was not uploaded: line 1: the size is wrong or holds "
               "characters a size may not hold: 1x2\n$";
        QTest::newRow("link lost half-way, --delete-after")
            << QStringList{"--firmware", "79", "--close-after", "8"}
            << QStringList{"--delete-after"}
            << QByteArray("1 xxxxxxxxxxxxxxxx\r\n").repeated(400000) << 1 << true
            << QStringList{"OLD1"} // The close is seen by the next send, or, when every byte was
                                   // already on its way, by the listing that follows.
            << "katrel-cli: (the link to the controller went down(: [^\n]*)?|a send to the "
               "controller failed|the controller did not list its card after the transfer)\n$";
    }
    void upload() {
        QFETCH(QStringList, emulatorArguments);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(bool, sourceKept);
        QFETCH(QStringList, cardAfter);
        QFETCH(QString, errorOutput);
        const CliRig rig(emulatorArguments, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString source = rig.Source("cut.txt");
        WriteFile(source, content);

        const CliOutcome outcome = rig.Run(QStringList{"upload", source} + options);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(QRegularExpression(errorOutput).match(outcome.err).hasMatch(),
                 qPrintable(outcome.err));
        QCOMPARE(QFileInfo::exists(source), sourceKept);
        QCOMPARE(rig.CardFiles(), cardAfter);
        if (cardAfter.contains("CUT")) {
            QCOMPARE(ReadFile(rig.card.filePath("CUT")), content);
            QVERIFY(rig.emulator->waitForTrace(
                QStringLiteral("recv {<CUT\\%1\\}").arg(content.size())));
            QVERIFY(rig.emulator->waitForTrace("recv line 22 b"));
        }
    }

    // Files from several folders and a folder standing for its cut lists, in
    // one pass: each reaches the card under its card name and leaves the
    // disk; what is not a cut list stays where it is.
    void uploadFromSeveralFolders() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QStringList cutLists = {"a/one.txt", "b/two.txt", "c/three.txt", "c/проба.txt"};
        for (const QString& path : cutLists)
            WriteFile(rig.Source(path), "1 " + path.toUtf8() + "\r\n");
        WriteFile(rig.Source("c/notes.dat"), "not a cut list\r\n");

        const CliOutcome outcome =
            rig.Run({"upload", rig.Source("a/one.txt"), rig.Source("b/two.txt"), rig.Source("c"),
                     "--delete-after"});
        QVERIFY2(outcome.finished && outcome.exitCode == 0, qPrintable(outcome.err));
        QCOMPARE(rig.CardFiles(), (QStringList{"ONE", "PROBA", "THREE", "TWO"}));
        QCOMPARE(ReadFile(rig.card.filePath("PROBA")), QByteArray("1 c/проба.txt\r\n"));
        // A file of a folder given is joined to it with the system's separator:
        // a backslash for katrel-cli.exe.
        QVERIFY2(outcome.err.contains(
                     QRegularExpression(R"([/\\]c[/\\]проба\.txt is named PROBA on the card\n)")),
                 qPrintable(outcome.err));
        for (const QString& path : cutLists)
            QVERIFY2(!QFileInfo::exists(rig.Source(path)), qPrintable(path));
        QVERIFY(QFileInfo::exists(rig.Source("c/notes.dat")));
    }

    // A folder stands for its cut lists exactly as the window's upload all
    // takes them: the order the file system gives, upper-case extensions and
    // Cyrillic names included, in the window's order; a sub-folder named
    // like a cut list is refused on its own and the pass goes on.
    void folderTakenAsTheWindowTakesIt() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString folder = rig.Source("cuts");
        for (const char* name : {"b.TXT", "проба.txt", "a.txt", "c.Txt", "d.txt", "notes.dat"})
            WriteFile(folder + "/" + QString::fromUtf8(name), "1 a\r\n");
        QVERIFY(QDir().mkpath(folder + "/x.txt"));
        QStringList order = FolderCutLists(folder);
        QCOMPARE(order.size(), 6);
        order.removeOne("x.txt");

        const CliOutcome outcome = rig.Run({"upload", folder});
        QVERIFY(outcome.finished);
        QStringList uploaded; // one progress line per file of one line
        for (const QString& line : outcome.err.split('\n'))
            if (line.endsWith(" 100%"))
                uploaded.append(line.chopped(5));
        if (qEnvironmentVariableIsEmpty("KATREL_CLI")) {
            QCOMPARE(uploaded, order);
        } else {
            // A program of another system (katrel-cli.exe under Wine) gets
            // that system's order: each cut list once.
            QCOMPARE(uploaded.size(), order.size());
            for (const QString& name : uploaded)
                QVERIFY2(order.contains(name) && uploaded.count(name) == 1,
                         qPrintable(uploaded.join(", ")));
        }
        QCOMPARE(outcome.exitCode, 1);
        // Under Wine the folder reads as a drive path with a backslash before the name.
        const QString named = qEnvironmentVariableIsEmpty("KATREL_CLI")
                                  ? JoinSourcePath(folder, "x.txt")
                                  : QStringLiteral("cuts\\x.txt");
        QVERIFY2(outcome.err.contains(named + " was not uploaded: it could not be read"),
                 qPrintable(outcome.err));
    }

    // Deleting one card file or all of them; a name the card does not have
    // and firmware without deletions end with status 1 and delete nothing.
    void deletes_data() {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("cardAfter");
        QTest::addColumn<QString>("errorOutput");

        QTest::newRow("delete NAME")
            << "80" << QStringList{"delete", "A"} << 0 << QStringList{"B"} << "";
        QTest::newRow("delete NAME, firmware 79")
            << "79" << QStringList{"delete", "B"} << 0 << QStringList{"A"} << "";
        QTest::newRow("delete-all")
            << "80" << QStringList{"delete-all"} << 0 << QStringList() << "";
        QTest::newRow("delete a name not on the card")
            << "80" << QStringList{"delete", "C"} << 1 << QStringList{"A", "B"}
            << "katrel-cli: no file C on the card\n";
        QTest::newRow("delete-all, firmware 71")
            << "71" << QStringList{"delete-all"} << 1 << QStringList{"A", "B"}
            << "katrel-cli: the controller's firmware 71 does not take uploads or deletions (72 "
               "and later do)\n";
    }
    void deletes() {
        QFETCH(QString, firmware);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, cardAfter);
        QFETCH(QString, errorOutput);
        const CliRig rig({"--firmware", firmware}, {"A", "B"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));

        const CliOutcome outcome = rig.Run(arguments);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.err, errorOutput);
        QCOMPARE(rig.CardFiles(), cardAfter);
    }

    // delete takes a name as list shows it: its escapes stand for the card
    // name's bytes, a backslash of the name doubled; a lone backslash, as a
    // plain name has it, stands for itself. A name no card file can have is
    // refused before the connect and takes no file for it.
    void deletesByTheListedName_data() {
        QTest::addColumn<QStringList>("cardBefore");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("cardAfter");
        QTest::addColumn<QString>("errorOutput");

        QTest::newRow("a tab, as \\t")
            << QStringList{"TAB\tX", "TABX"} << "TAB\\tX" << 0 << QStringList{"TABX"} << "";
        QTest::newRow("a backslash, doubled")
            << QStringList{"C\\D", "E"} << "C\\\\D" << 0 << QStringList{"E"} << "";
        QTest::newRow("a lone backslash, as before")
            << QStringList{"C\\D", "E"} << "C\\D" << 0 << QStringList{"E"} << "";
        QTest::newRow("what looks like an escape, shown with its backslash doubled")
            << QStringList{"A\\x41", "AA"} << "A\\\\x41" << 0 << QStringList{"AA"} << "";
        QTest::newRow("an escape")
            << QStringList{"A\\x41", "AA"} << "A\\x41" << 0 << QStringList{"A\\x41"} << "";
        QTest::newRow("Cyrillic") << QStringList{"ПРОБА", "E"} << "ПРОБА" << 0 << QStringList{"E"}
                                  << "";
        QTest::newRow("a character the card's code page has not")
            << QStringList{"??"} << "日本" << 2 << QStringList{"??"}
            << "katrel-cli: bad card name '日本': some of its characters have no byte in "
               "Windows-1251, the card's code page\n";
    }
    void deletesByTheListedName() {
        QFETCH(QStringList, cardBefore);
        QFETCH(QString, name);
        QFETCH(int, exitCode);
        QFETCH(QStringList, cardAfter);
        QFETCH(QString, errorOutput);
        const CliRig rig({}, cardBefore);
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));

        const CliOutcome outcome = rig.Run({"delete", name});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.err, errorOutput);
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(rig.CardFiles(), cardAfter);
        QCOMPARE(rig.emulator->countTrace("connect "), exitCode == 2 ? 0 : 1);
    }

    // The label goes to the controller above firmware 75 only.
    void label_data() {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("errorOutput");
        QTest::newRow("firmware 76") << "76" << 0 << true << "";
        QTest::newRow("firmware 80") << "80" << 0 << true << "";
        QTest::newRow("firmware 75")
            << "75" << 1 << false
            << "katrel-cli: the controller's firmware 75 does not take a label (76 and later do)\n";
    }
    void label() {
        QFETCH(QString, firmware);
        QFETCH(int, exitCode);
        QFETCH(bool, stored);
        QFETCH(QString, errorOutput);
        const CliRig rig({"--firmware", firmware}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QByteArray label = "L1\r\nL2\r\n";
        WriteFile(rig.Source("etik.eti"), label);

        const CliOutcome outcome = rig.Run({"label", rig.Source("etik.eti")});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(outcome.err.endsWith(errorOutput), qPrintable(outcome.err));
        QCOMPARE(ReadFile(rig.card.filePath("etik.eti")), stored ? label : QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCliTransfers)
#include "test_cli_transfers.moc"
