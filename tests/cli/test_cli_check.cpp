// katrel-cli check: an upload's own checks on a folder of cut lists, with no
// controller: every finding with its file (and line), the verdict per file,
// and the exit status. The program runs as a copy beside a nastr.dat naming
// a loopback port that must see no connection.
#include "settings/settings_file.h"
#include "support/cli_process.h"
#include "support/loopback_listener.h"
#include "support/odd_entries.h"
#include "transfer/source_folder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// What stands between the file and a finding: a line number follows a colon,
// the card name a space, anything else a colon and a space.
QString Separator(const QString& finding) {
    if (finding.front().isDigit())
        return ":";
    if (finding.startsWith("is named") || finding.startsWith("gets no name"))
        return " ";
    return ": ";
}

} // namespace

class TestCliCheck : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        SettingsValues values;
        values.HostAddr = "127.0.0.1";
        values.HostPort = untouched_.Port();
        QVERIFY(WriteSettingsFile(scratch_.filePath("nastr.dat"), FormatSettings(values)));
        program_ = scratch_.filePath("katrel-cli");
        QVERIFY(QFile::copy(QStringLiteral(KATREL_CLI_PATH), program_));

        folder_ = scratch_.filePath("cuts");
        QVERIFY(QDir().mkpath(folder_));
        const QList<std::pair<QString, QByteArray>> files = {
            {"good.txt", "1 a\r\n"},
            {"Раскрой1.txt", "2 b\r\n"},
            {"bad.txt", "1 a\r\n12a4 x\r\n3 c\r\n1,2,3 y\r\n"},
            {"#!.txt", "1 a\r\n"},
            {"cut 1.txt", "1 a\r\n"},
            {"cut1.txt", "1 a\r\n"},
        };
        for (const auto& [name, content] : files)
            QVERIFY(WriteFile(folder_ + "/" + name, content));
    }

    void cleanup() {
        QVERIFY2(!untouched_.ConnectionPending(std::chrono::milliseconds(0)),
                 "the program connected");
    }

    // Each finding on a line led by its file, line-check findings with the
    // line number, then the file's verdict; files in the order the window
    // lists the folder, so the second of two files with one card name is
    // the one refused.
    void folderWithEveryFault() {
        const CliOutcome outcome = RunCli({"check", folder_}, program_);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.err, QString());
        const QString f = folder_ + "/";
        const QStringList order = FolderCutLists(folder_);
        const bool spacedFirst = order.indexOf("cut 1.txt") < order.indexOf("cut1.txt");
        const QString firstCut = spacedFirst ? "cut 1.txt" : "cut1.txt";
        const std::map<QString, QStringList> findings = {
            {"#!.txt",
             {"gets no name on the card", "its name has no character the card takes",
              "would not be uploaded"}},
            {"bad.txt",
             {"2: the size is wrong or holds characters a size may not hold: 12a4",
              "4: the size holds more than one decimal point: 1,2,3", "would not be uploaded"}},
            {"cut 1.txt",
             spacedFirst
                 ? QStringList{"is named CUT1 on the card", "goes to the card as CUT1"}
                 : QStringList{"is named CUT1 on the card",
                               "has the card name CUT1 of " + f + firstCut + ", which goes first",
                               "would not be uploaded"}},
            {"cut1.txt", spacedFirst ? QStringList{"has the card name CUT1 of " + f + firstCut +
                                                       ", which goes first",
                                                   "would not be uploaded"}
                                     : QStringList{"goes to the card as CUT1"}},
            {"good.txt", {"goes to the card as GOOD"}},
            {"Раскрой1.txt", {"is named RASKROY1 on the card", "goes to the card as RASKROY1"}},
        };
        QStringList expected;
        for (const QString& name : order)
            for (const QString& finding : findings.at(name))
                expected.append(f + name + Separator(finding) + finding);
        expected.append("");
        QCOMPARE(outcome.out.split('\n'), expected);
    }

    // The same findings as data, one object per file.
    void json() {
        const CliOutcome outcome = RunCli({"check", "--json", folder_}, program_);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 1);
        const QJsonArray array = QJsonDocument::fromJson(outcome.out.toUtf8()).array();
        const QStringList order = FolderCutLists(folder_);
        QCOMPARE(array.size(), order.size());
        std::map<QString, QJsonObject> files;
        for (qsizetype i = 0; i < order.size(); ++i) {
            QCOMPARE(array[i].toObject()["path"].toString(), folder_ + "/" + order[i]);
            files[order[i]] = array[i].toObject();
        }
        const QJsonObject bad = files["bad.txt"];
        QCOMPARE(bad["goes"].toBool(), false);
        QCOMPARE(bad["lineFaults"].toArray().size(), 2);
        QCOMPARE(bad["lineFaults"].toArray()[1].toObject()["line"].toInt(), 4);
        const bool spacedFirst = order.indexOf("cut 1.txt") < order.indexOf("cut1.txt");
        const QJsonObject collision = files[spacedFirst ? "cut1.txt" : "cut 1.txt"];
        QCOMPARE(collision["sameCardNameAs"].toString(),
                 folder_ + (spacedFirst ? "/cut 1.txt" : "/cut1.txt"));
        const QJsonObject renamed = files["Раскрой1.txt"];
        QCOMPARE(renamed["cardName"].toString(), QString("RASKROY1"));
        QCOMPARE(renamed["goes"].toBool(), true);
        QCOMPARE(renamed["renameNotice"].toString(),
                 folder_ + "/Раскрой1.txt is named RASKROY1 on the card");
        QVERIFY(renamed["unreadable"].isNull());
    }

    // Files that would all go end with 0; what the command line names must
    // be there, as for an upload.
    void exitStatus_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("every file goes") << QStringList{"good.txt", "Раскрой1.txt"} << 0;
        QTest::newRow("one does not") << QStringList{"good.txt", "cut1.txt", "cut 1.txt"} << 1;
        QTest::newRow("a missing file") << QStringList{"good.txt", "gone.txt"} << 2;
    }
    void exitStatus() {
        QFETCH(QStringList, files);
        QFETCH(int, exitCode);
        QStringList arguments{"check"};
        for (const QString& name : files)
            arguments.append(folder_ + "/" + name);

        const CliOutcome outcome = RunCli(arguments, program_);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, exitCode);
    }

    // Entries named like cut lists that are no regular file are refused
    // without being opened, and a file of 1 GB in one line (sparse) fails
    // the line check once: nothing hangs, nothing runs out of memory, and
    // the good file is still found to go.
    void entriesThatAreNoFile() {
        const QString folder = scratch_.filePath("odd");
        QVERIFY(QDir().mkpath(folder + "/x.txt"));
        QVERIFY(WriteFile(folder + "/good.txt", "1 a\r\n"));
        QVERIFY(MakeOddEntry(folder + "/pipe.txt", OddEntry::Pipe));
        QVERIFY(MakeOddEntry(folder + "/zero.txt", OddEntry::DeviceLink));
        QVERIFY(MakeOddEntry(folder + "/dangling.txt", OddEntry::DanglingLink));
        QFile huge(folder + "/huge.txt");
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 30));
        huge.close();

        const CliOutcome outcome = RunCli({"check", folder}, program_);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 1);
        const QString f = folder + "/";
        const std::map<QString, QString> findings = {
            {"x.txt", ": cannot be read: Cannot open file \"" + f + "x.txt\". Is a directory"},
            {"pipe.txt",
             ": cannot be read: Cannot open file \"" + f + "pipe.txt\". Is a pipe, not a file"},
            {"zero.txt",
             ": cannot be read: Cannot open file \"" + f + "zero.txt\". Is a device, not a file"},
            {"dangling.txt", ": cannot be read: Cannot open file \"" + f +
                                 "dangling.txt\". No such file or directory"},
            {"huge.txt", ":1: the line is longer than 8192 characters"},
        };
        for (const auto& [name, finding] : findings) {
            QVERIFY2(outcome.out.contains(f + name + finding + "\n" + f + name +
                                          ": would not be uploaded\n"),
                     qPrintable(name + "\n" + outcome.out));
        }
        QVERIFY(outcome.out.contains(f + "good.txt: goes to the card as GOOD\n"));
    }

  private:
    QTemporaryDir scratch_;
    LoopbackListener untouched_;
    QString program_;
    QString folder_;
};

QTEST_GUILESS_MAIN(TestCliCheck)
#include "test_cli_check.moc"
