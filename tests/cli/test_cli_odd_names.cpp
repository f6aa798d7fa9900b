// A cut list whose name the system's encoding cannot read (Windows-1251
// bytes on Linux, as an unzip or a share leaves them) beside good.txt, end to
// end: katrel-cli check, upload and watch each name it with its bytes and
// refuse it with that reason, keep it on disk, and good.txt goes as before.
#include "support/byte_named_files.h"
#include "support/cli_rig.h"
#include "support/loopback_cli_copy.h"
#include "support/watch_process.h"
#include "transfer/source_folder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QByteArray OddName = "\xC7\xE0\xEA\xE0\xE7.txt"; // "Заказ.txt" in Windows-1251
const QString OddShown = "\\xc7\\xe0\\xea\\xe0\\xe7.txt";
const QString Reason = "The name is not valid in the system's encoding";
const QByteArray Cuts = "1 a\r\n22 b\r\n";

// The name as the program holds it and its JSON gives it: each byte from
// 0x80 as the stray surrogate U+DC00 + byte.
QString OddNameAsHeld() {
    QString name;
    for (const char c : OddName) {
        const auto byte = static_cast<unsigned char>(c);
        name += byte < 0x80 ? QChar(byte) : QChar(char16_t(0xDC00 + byte));
    }
    return name;
}

// The rig's source folder with the odd file, and good.txt unless `alone`.
struct OddFolder {
    OddFolder(const CliRig& rig, bool alone) : files(rig.source.path()) {
        if (!files.Create(OddName, Cuts))
            qFatal("cannot make the file named by bytes");
        if (!alone)
            WriteFile(rig.Source("good.txt"), Cuts);
    }
    ByteNamedFiles files;
};

} // namespace

class TestCliOddNames : public QObject {
    Q_OBJECT

  private slots:
    // check FOLDER lists it, with its reason, as a file that would not go.
    void check() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const OddFolder folder(rig, false);
        const LoopbackCliCopy cli(rig.emulator->port());

        const CliOutcome text = RunCli({"check", rig.source.path()}, cli.Program());
        QCOMPARE(text.exitCode, 1);
        const QString odd = rig.Source(OddShown);
        QVERIFY2(text.out.contains(odd + ": cannot be read: ") && text.out.contains(Reason),
                 qPrintable(text.out));
        QVERIFY2(text.out.contains(odd + ": would not be uploaded\n"), qPrintable(text.out));
        QVERIFY2(text.out.contains(rig.Source("good.txt") + ": goes to the card as GOOD\n"),
                 qPrintable(text.out));

        const CliOutcome json = RunCli({"check", "--json", rig.source.path()}, cli.Program());
        QCOMPARE(json.exitCode, 1);
        const QJsonArray checks = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QCOMPARE(checks.size(), 2);
        for (const QJsonValue& check : checks) {
            const bool isOdd = check["path"].toString() == rig.Source(OddNameAsHeld());
            QCOMPARE(check["goes"].toBool(), !isOdd);
            QCOMPARE(check["cardName"].toString(), QString(isOdd ? "ZAKAZ" : "GOOD"));
            QCOMPARE(check["unreadable"].toString().contains(Reason), isOdd);
        }
    }

    // upload FOLDER names it and its reason, keeps it on disk, sends
    // good.txt; alone it is still the folder's cut list, not "no cut lists".
    void upload_data() {
        QTest::addColumn<bool>("alone");
        QTest::newRow("beside good.txt") << false;
        QTest::newRow("alone") << true;
    }
    void upload() {
        QFETCH(bool, alone);
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const OddFolder folder(rig, alone);

        const CliOutcome outcome = rig.Run({"upload", "--delete-after", rig.source.path()});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.contains(rig.Source(OddShown) + " was not uploaded: ") &&
                     outcome.err.contains(Reason),
                 qPrintable(outcome.err));
        QCOMPARE(folder.files.Content(OddName), Cuts);
        QCOMPARE(rig.CardFiles(), alone ? QStringList{} : QStringList{"GOOD"});
        QCOMPARE(rig.emulator->countTrace("recv {<ZAKAZ\\"), 0);
    }

    // The watch sends good.txt and tells of the other once, with its reason.
    void watch() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const OddFolder folder(rig, false);
        const QString odd = JoinSourcePath(rig.source.path(), OddNameAsHeld());

        WatchProcess watch(rig.source.path(), rig.emulator->port(), {"--json", "--settle", "0"});
        QVERIFY2(watch.WaitFor("confirmed", rig.Source("good.txt")),
                 qPrintable(watch.ErrorOutput()));
        QVERIFY2(watch.WaitFor("skipped", odd), qPrintable(watch.ErrorOutput()));
        for (const QJsonObject& event : watch.Events())
            if (event["file"].toString() == odd)
                QVERIFY2(event["reason"].toString().contains(Reason),
                         qPrintable(event["reason"].toString()));
        // A rescan and more: told once.
        QVERIFY(!watch.WaitFor("skipped", {}, 2, 4000));
        QCOMPARE(folder.files.Content(OddName), Cuts);
        QCOMPARE(rig.CardFiles(), QStringList{"GOOD"});
    }
};

QTEST_MAIN(TestCliOddNames)
#include "test_cli_odd_names.moc"
