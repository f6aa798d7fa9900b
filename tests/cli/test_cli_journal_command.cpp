// katrel-cli journal: the delivery journal read end to end from a journal made
// with the journal's own writer: its filters, the JSON lines as stored,
// damaged lines told once, a journal not yet made, and no controller ever
// contacted (a copy of the program reads a nastr.dat naming a port that
// records every connection).
#include "journal/journal_line.h"
#include "journal/journal_location.h"
#include "journal/journal_writer.h"
#include "settings/settings_file.h"
#include "support/cli_process.h"
#include "support/loopback_listener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each test points the journal at a folder of its own, never the user's.
void UseDataFolder(const QString& folder) {
    qputenv("XDG_DATA_HOME", folder.toLocal8Bit());
    qputenv("APPDATA", folder.toLocal8Bit());
}

JournalEntry Entry(qint64 bytes, const QDateTime& time, const QString& host, int port,
                   const Bytes& serial, const QString& source, const Bytes& card,
                   JournalOutcome outcome, const QString& detail = {}) {
    JournalEntry entry;
    entry.time = time;
    entry.program = QStringLiteral("katrel-cli");
    entry.controller = {host, port, serial};
    entry.source = source;
    entry.cardName = card;
    entry.bytes = bytes;
    entry.sha256 = QByteArray(64, 'a');
    entry.sourceModified = time.addSecs(-30);
    entry.outcome = outcome;
    entry.detail = detail;
    return entry;
}

// Oldest first; each entry is told apart by its byte count.
QList<JournalEntry> Entries(const QDateTime& now) {
    const QString local = QStringLiteral("127.0.0.1");
    return {
        Entry(101, now.addDays(-70), local, 5000, "S1", "/cuts/a.txt", "A", JournalOutcome::Sent),
        Entry(102, now.addDays(-30), QStringLiteral("10.0.0.7"), 4001, {}, "/other/a.txt", "A",
              JournalOutcome::Proven, QStringLiteral("listing")),
        Entry(103, now.addDays(-2), local, 5000, "S1", "/cuts/b.txt", "B", JournalOutcome::Refused,
              QStringLiteral("line-check")),
        Entry(104, now.addSecs(-3600), local, 5001, "S2", QStringLiteral("/cuts/Раскрой.txt"),
              "\xD0\xC0\xD1\xCA\xD0\xCE\xC9", JournalOutcome::Failed, QStringLiteral("link-lost")),
        Entry(105, now.addSecs(-600), local, 5000, "S1", {}, "A", JournalOutcome::CardFileDeleted,
              QStringLiteral("one")),
        // What a file name and a controller may hold: a title escape, a line break.
        Entry(106, now.addSecs(-300), local, 5000, "S1\r\n", "/cuts/e\x1b]0;x\x07.txt", "E",
              JournalOutcome::Proven, QStringLiteral("acknowledged")),
    };
}

QList<qint64> ByteCounts(const QString& jsonLines) {
    QList<qint64> counts;
    for (const QString& line : jsonLines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto entry = ParseJournalLine(line.toUtf8());
        counts.append(entry ? entry->bytes : -1);
    }
    return counts;
}

bool Append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCliJournalCommand : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(scratch_.isValid() && data_.isValid());
        SettingsValues values;
        values.HostAddr = "127.0.0.1";
        values.HostPort = untouched_.Port();
        QVERIFY(WriteSettingsFile(scratch_.filePath("nastr.dat"), FormatSettings(values)));
        program_ = scratch_.filePath("katrel-cli");
        QVERIFY(QFile::copy(QStringLiteral(KATREL_CLI_PATH), program_));

        UseDataFolder(data_.path());
        now_ = QDateTime::currentDateTime();
        JournalWriter writer(JournalFolder());
        for (const JournalEntry& entry : Entries(now_))
            QVERIFY(!writer.Append(entry));
    }

    void init() { UseDataFolder(data_.path()); }

    void cleanup() {
        QVERIFY2(!untouched_.ConnectionPending(std::chrono::milliseconds(0)),
                 "the program connected");
    }

    void filters_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<qint64>>("printed");
        const QString earlier = now_.addDays(-40).date().toString(Qt::ISODate);
        const QString tomorrow = now_.addDays(1).date().toString(Qt::ISODate);
        QTest::newRow("all") << QStringList{} << QList<qint64>{101, 102, 103, 104, 105, 106};
        QTest::newRow("days 3") << QStringList{"--days", "3"} << QList<qint64>{103, 104, 105, 106};
        QTest::newRow("days 1") << QStringList{"--days", "1"} << QList<qint64>{104, 105, 106};
        QTest::newRow("since") << QStringList{"--since", earlier}
                               << QList<qint64>{102, 103, 104, 105, 106};
        QTest::newRow("since tomorrow") << QStringList{"--since", tomorrow} << QList<qint64>{};
        QTest::newRow("address") << QStringList{"--controller", "10.0.0.7"} << QList<qint64>{102};
        QTest::newRow("address and port")
            << QStringList{"--controller", "127.0.0.1:5001"} << QList<qint64>{104};
        QTest::newRow("address, any port")
            << QStringList{"--controller", "127.0.0.1"} << QList<qint64>{101, 103, 104, 105, 106};
        QTest::newRow("serial") << QStringList{"--controller", "S1"}
                                << QList<qint64>{101, 103, 105};
        QTest::newRow("file name") << QStringList{"--file", "a.txt"} << QList<qint64>{101, 102};
        QTest::newRow("file path") << QStringList{"--file", "/cuts/a.txt"} << QList<qint64>{101};
        QTest::newRow("Cyrillic file")
            << QStringList{"--file", "Раскрой.txt"} << QList<qint64>{104};
        QTest::newRow("card") << QStringList{"--card", "A"} << QList<qint64>{101, 102, 105};
        QTest::newRow("card as the card has it") << QStringList{"--card", "a"} << QList<qint64>{};
        QTest::newRow("Cyrillic card") << QStringList{"--card", "РАСКРОЙ"} << QList<qint64>{104};
        QTest::newRow("serial and card")
            << QStringList{"--controller", "S1", "--card", "A"} << QList<qint64>{101, 105};
        QTest::newRow("days and file")
            << QStringList{"--days", "3", "--file", "b.txt"} << QList<qint64>{103};
    }
    void filters() {
        QFETCH(QStringList, options);
        QFETCH(QList<qint64>, printed);
        const CliOutcome json = RunCli(QStringList{"journal", "--json"} + options, program_);
        QVERIFY(json.finished);
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(json.err, QString());
        QCOMPARE(ByteCounts(json.out), printed);
        // The text shows the same entries, one line each.
        const CliOutcome text = RunCli(QStringList{"journal"} + options, program_);
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(text.out.count(QLatin1Char('\n')), printed.size());
    }

    // Readable columns, oldest first; nothing from the journal acts on the terminal.
    void textColumns() {
        const CliOutcome outcome = RunCli({"journal"}, program_);
        QCOMPARE(outcome.exitCode, 0);
        const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 6);
        const QString first = now_.addDays(-70).toString("yyyy-MM-dd HH:mm:ss");
        QVERIFY2(lines[0].startsWith(first), qPrintable(lines[0]));
        for (const char* column : {"127.0.0.1:5000 (S1)", "a.txt", " A ", " 101 ", "sent"})
            QVERIFY2(lines[0].contains(QLatin1String(column)), column);
        QVERIFY(lines[2].endsWith("refused: line-check"));
        QVERIFY(lines[3].contains("Раскрой.txt") && lines[3].contains("РАСКРОЙ"));
        QVERIFY(lines[4].contains(" - ") && lines[4].endsWith("card-file-deleted: one"));
        QVERIFY2(lines[5].contains("(S1\\r\\n)") && lines[5].contains("e\\x1b]0;x\\x07.txt"),
                 qPrintable(lines[5]));
        for (const QChar c : outcome.out)
            QVERIFY2(c == QLatin1Char('\n') || c.category() != QChar::Other_Control,
                     qPrintable(QString::number(c.unicode())));
    }

    void jsonIsTheStoredLines() {
        QByteArray stored;
        const QDir folder(JournalFolder());
        for (const QString& name : folder.entryList({"journal-*.jsonl"}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            stored += file.readAll();
        }
        const CliOutcome outcome = RunCli({"journal", "--json"}, program_);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out.toUtf8(), stored);
    }

    // A direction override or a C1 control in a file name reaches the terminal
    // as a JSON escape, and the line still reads back as the entry.
    void jsonEscapesWhatActsOnTheTerminal() {
        QTemporaryDir data;
        UseDataFolder(data.path());
        JournalEntry entry = Entries(now_)[0];
        entry.source = QStringLiteral("/cuts/\u202Etxt.exe\u0085.txt");
        QVERIFY(!JournalWriter(JournalFolder()).Append(entry));

        const CliOutcome outcome = RunCli({"journal", "--json"}, program_);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.contains("\\u202e") && outcome.out.contains("\\u0085"),
                 qPrintable(outcome.out));
        QVERIFY(!outcome.out.contains(QChar(0x202E)) && !outcome.out.contains(QChar(0x85)));
        const auto back = ParseJournalLine(outcome.out.toUtf8());
        QVERIFY(back);
        QCOMPARE(back->source, entry.source);
    }

    // A card file deleted by a name list shows escaped: the journal shows it
    // the same way, and --card takes it so.
    void cardNameAsListShowsIt() {
        QTemporaryDir data;
        UseDataFolder(data.path());
        const QDateTime time = now_.addSecs(-60);
        JournalWriter writer(JournalFolder());
        QVERIFY(!writer.Append(Entry(201, time, "127.0.0.1", 5000, "S1", {}, "TAB\tX",
                                     JournalOutcome::CardFileDeleted, QStringLiteral("one"))));
        QVERIFY(!writer.Append(Entry(202, time, "127.0.0.1", 5000, "S1", {}, "TAB\\tX",
                                     JournalOutcome::CardFileDeleted, QStringLiteral("one"))));

        const CliOutcome text = RunCli({"journal"}, program_);
        const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(" TAB\\tX ") && lines[1].contains(" TAB\\\\tX "),
                 qPrintable(text.out));
        const CliOutcome tab = RunCli({"journal", "--json", "--card", "TAB\\tX"}, program_);
        QCOMPARE(ByteCounts(tab.out), QList<qint64>{201});
        const CliOutcome backslash = RunCli({"journal", "--json", "--card", "TAB\\\\tX"}, program_);
        QCOMPARE(ByteCounts(backslash.out), QList<qint64>{202});
    }

    // Damaged lines are skipped and told once, in one line, whatever their number.
    void damagedLinesToldOnce() {
        QTemporaryDir data;
        UseDataFolder(data.path());
        JournalWriter writer(JournalFolder());
        const QList<JournalEntry> entries = Entries(now_);
        QVERIFY(!writer.Append(entries[0]));
        const QString file = JournalMonthFile(JournalFolder(), entries[0].time.date());
        const QByteArray torn = JournalLine(entries[1]).left(40);
        QVERIFY(Append(file, torn + '\n'));
        QVERIFY(!writer.Append(entries[0]));
        QVERIFY(Append(file, torn)); // a power cut in the last line

        const CliOutcome outcome = RunCli({"journal", "--json"}, program_);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(ByteCounts(outcome.out), (QList<qint64>{101, 101}));
        QCOMPARE(outcome.err, QStringLiteral("katrel-cli: 2 damaged journal lines skipped\n"));
    }

    // No journal yet: nothing printed, nothing made.
    void missingJournal() {
        QTemporaryDir data;
        UseDataFolder(data.path());
        for (const QStringList& arguments : {QStringList{"journal"}, {"journal", "--json"}}) {
            const CliOutcome outcome = RunCli(arguments, program_);
            QCOMPARE(outcome.exitCode, 0);
            QCOMPARE(outcome.out, QString());
            QCOMPARE(outcome.err, QString());
        }
        QVERIFY(!QDir(JournalFolder()).exists());
    }

    void badCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("no days") << QStringList{"journal", "--days", "0"} << "bad days '0'";
        QTest::newRow("days not a number")
            << QStringList{"journal", "--days", "two"} << "bad days 'two'";
        QTest::newRow("no such date")
            << QStringList{"journal", "--since", "2026-13-01"} << "bad date '2026-13-01'";
        QTest::newRow("days and since")
            << QStringList{"journal", "--days", "1", "--since", "2026-01-01"} << "not both";
        QTest::newRow("an address") << QStringList{"journal", "--host", "127.0.0.1"}
                                    << "--host is an option of the commands that reach";
        QTest::newRow("an argument") << QStringList{"journal", "x"} << "unexpected argument 'x'";
        QTest::newRow("a journal option elsewhere")
            << QStringList{"check", "--card", "A", "x.txt"} << "--card is an option of journal";
    }
    void badCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const CliOutcome outcome = RunCli(arguments, program_);
        QCOMPARE(outcome.exitCode, 2);
        QCOMPARE(outcome.out, QString());
        QVERIFY2(outcome.err.contains(error), qPrintable(outcome.err));
    }

    // The help names the command and where this user's journal is.
    void helpTellsWhereTheJournalIs() {
        const CliOutcome outcome = RunCli({"--help"}, program_);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(outcome.out.contains("  journal "));
        QVERIFY(outcome.out.contains(QDir::toNativeSeparators(JournalFolder())));
    }

  private:
    QTemporaryDir scratch_;
    QTemporaryDir data_;
    LoopbackListener untouched_;
    QString program_;
    QDateTime now_;
};

QTEST_GUILESS_MAIN(TestCliJournalCommand)
#include "test_cli_journal_command.moc"
