// katrel-cli journal on the journal's database, filled by the journal's own
// store: the listing with its filters and entry numbers, the JSON of the
// journal's lines with the entry's number, the cut lists written back byte
// for byte by journal restore and never over a file, how long journal keep
// keeps them, a journal that cannot be opened, a journal not yet made, the
// monthly files of the journal's first form, and no controller ever
// contacted (a copy of the program reads a nastr.dat naming a port that
// records every connection).
#include "journal/journal_line.h"
#include "journal/journal_location.h"
#include "journal/local_journal_store.h"
#include "settings/settings_file.h"
#include "support/cli_process.h"
#include "support/loopback_listener.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Each test points the journal at a folder of its own, never the user's.
void UseDataFolder(const QString& folder) {
    qputenv("XDG_DATA_HOME", folder.toLocal8Bit());
    qputenv("APPDATA", folder.toLocal8Bit());
}

QByteArray Sha256(const QByteArray& body) {
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

// A cut list as the office writes it: Windows-1251 text with CR LF line
// ends, and every byte from 0x80 to 0xFF besides.
QByteArray CutListBody(char tag) {
    QByteArray body = "\xD0\xE0\xF1\xEA\xF0\xEE\xE9 ";
    body += tag;
    body += "\r\n1200.5\t3\r\n";
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        body += char(byte);
    body += "\r\n\r\n";
    return body;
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
    entry.sha256 = source.isEmpty() ? QByteArray() : Sha256("not kept " + source.toUtf8());
    entry.sourceModified = time.addSecs(-30);
    entry.outcome = outcome;
    entry.detail = detail;
    return entry;
}

// The entry with `body` as the cut list it sent, kept.
EntryToStore WithBody(JournalEntry entry, const QByteArray& body) {
    entry.sha256 = Sha256(body);
    entry.bytes = body.size();
    return {entry, body};
}

// Oldest first, numbered 1 to 6; each tells its number by its byte count
// (100 + its number), and those that sent a cut list keep it.
QList<EntryToStore> Entries(const QDateTime& now) {
    const QString local = QStringLiteral("127.0.0.1");
    return {
        {Entry(101, now.addDays(-70), local, 5000, "S1", "/cuts/a.txt", "A", JournalOutcome::Sent),
         CutListBody('1')},
        {Entry(102, now.addDays(-30), QStringLiteral("10.0.0.7"), 4001, {}, "/other/a.txt", "A",
               JournalOutcome::Proven, QStringLiteral("listing")),
         CutListBody('2')},
        {Entry(103, now.addDays(-2), local, 5000, "S1", "/cuts/b.txt", "B", JournalOutcome::Refused,
               QStringLiteral("line-check")),
         {}},
        {Entry(104, now.addSecs(-3600), local, 5001, "S2", QStringLiteral("/cuts/Раскрой.txt"),
               "\xD0\xC0\xD1\xCA\xD0\xCE\xC9", JournalOutcome::Failed, QStringLiteral("link-lost")),
         CutListBody('4')},
        {Entry(105, now.addSecs(-600), local, 5000, "S1", {}, "A", JournalOutcome::CardFileDeleted,
               QStringLiteral("one")),
         {}},
        // What a file name and a controller may hold: a title escape, a line break.
        {Entry(106, now.addSecs(-300), local, 5000, "S1\r\n", "/cuts/e\x1b]0;x\x07.txt", "E",
               JournalOutcome::Proven, QStringLiteral("acknowledged")),
         {}},
    };
}

// The bodies kept keep their own sizes: the byte count stays the entry's tag.
void Store(const QString& folder, QList<EntryToStore> entries) {
    for (EntryToStore& stored : entries)
        if (!stored.body.isEmpty()) {
            const qint64 tag = stored.entry.bytes;
            stored = WithBody(stored.entry, stored.body);
            stored.entry.bytes = tag;
        }
    LocalJournalStore store(folder);
    const auto fault = store.Open();
    QVERIFY2(!fault, fault ? qPrintable(fault->path + ": " + fault->reason) : "");
    store.Append(entries);
}

QList<QJsonObject> JsonObjects(const QString& jsonLines) {
    QList<QJsonObject> objects;
    for (const QString& line : jsonLines.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        objects.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return objects;
}

// The entries' numbers, each checked against its byte count.
QList<qint64> EntryNumbers(const QString& jsonLines) {
    QList<qint64> numbers;
    for (const QJsonObject& object : JsonObjects(jsonLines)) {
        const qint64 number = object.value("entry").toInteger(-1);
        numbers.append(object.value("bytes").toInteger() == 100 + number ? number : -number);
    }
    return numbers;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// katrel-cli run in `folder`, where restore writes by default.
CliOutcome RunCliIn(const QString& folder, const QStringList& arguments, const QString& program) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    CliOutcome outcome;
    outcome.finished =
        process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

} // namespace

class TestCliJournalCommand : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(scratch_.isValid() && data_.isValid() && work_.isValid());
        SettingsValues values;
        values.HostAddr = "127.0.0.1";
        values.HostPort = untouched_.Port();
        QVERIFY(WriteSettingsFile(scratch_.filePath("nastr.dat"), FormatSettings(values)));
        program_ = scratch_.filePath("katrel-cli");
        QVERIFY(QFile::copy(QStringLiteral(KATREL_CLI_PATH), program_));

        UseDataFolder(data_.path());
        now_ = QDateTime::currentDateTime();
        Store(JournalFolder(), Entries(now_));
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
        QTest::newRow("all") << QStringList{} << QList<qint64>{1, 2, 3, 4, 5, 6};
        QTest::newRow("days 3") << QStringList{"--days", "3"} << QList<qint64>{3, 4, 5, 6};
        QTest::newRow("days 1") << QStringList{"--days", "1"} << QList<qint64>{4, 5, 6};
        QTest::newRow("since") << QStringList{"--since", earlier} << QList<qint64>{2, 3, 4, 5, 6};
        QTest::newRow("since tomorrow") << QStringList{"--since", tomorrow} << QList<qint64>{};
        QTest::newRow("address") << QStringList{"--controller", "10.0.0.7"} << QList<qint64>{2};
        QTest::newRow("address and port")
            << QStringList{"--controller", "127.0.0.1:5001"} << QList<qint64>{4};
        QTest::newRow("address, any port")
            << QStringList{"--controller", "127.0.0.1"} << QList<qint64>{1, 3, 4, 5, 6};
        QTest::newRow("serial") << QStringList{"--controller", "S1"} << QList<qint64>{1, 3, 5};
        QTest::newRow("file name") << QStringList{"--file", "a.txt"} << QList<qint64>{1, 2};
        QTest::newRow("file path") << QStringList{"--file", "/cuts/a.txt"} << QList<qint64>{1};
        QTest::newRow("Cyrillic file") << QStringList{"--file", "Раскрой.txt"} << QList<qint64>{4};
        QTest::newRow("card") << QStringList{"--card", "A"} << QList<qint64>{1, 2, 5};
        QTest::newRow("card as the card has it") << QStringList{"--card", "a"} << QList<qint64>{};
        QTest::newRow("Cyrillic card") << QStringList{"--card", "РАСКРОЙ"} << QList<qint64>{4};
        QTest::newRow("serial and card")
            << QStringList{"--controller", "S1", "--card", "A"} << QList<qint64>{1, 5};
        QTest::newRow("days and file")
            << QStringList{"--days", "3", "--file", "b.txt"} << QList<qint64>{3};
        QTest::newRow("days and card")
            << QStringList{"--days", "40", "--card", "A"} << QList<qint64>{2, 5};
    }
    void filters() {
        QFETCH(QStringList, options);
        QFETCH(QList<qint64>, printed);
        const CliOutcome json = RunCli(QStringList{"journal", "--json"} + options, program_);
        QVERIFY(json.finished);
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(json.err, QString());
        QCOMPARE(EntryNumbers(json.out), printed);
        // The text shows the same entries, one line each, its number first.
        const CliOutcome text = RunCli(QStringList{"journal"} + options, program_);
        QCOMPARE(text.exitCode, 0);
        QList<qint64> numbers;
        for (const QString& line : text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            numbers.append(
                line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toLongLong());
        QCOMPARE(numbers, printed);
    }

    // Readable columns, oldest first; nothing from the journal acts on the terminal.
    void textColumns() {
        const CliOutcome outcome = RunCli({"journal"}, program_);
        QCOMPARE(outcome.exitCode, 0);
        const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 6);
        const QString first = now_.addDays(-70).toString("yyyy-MM-dd HH:mm:ss");
        QVERIFY2(lines[0].startsWith("     1  " + first), qPrintable(lines[0]));
        for (const char* column : {"127.0.0.1:5000 (S1)", "a.txt", " A ", " 101 ", "sent"})
            QVERIFY2(lines[0].contains(QLatin1String(column)), column);
        QVERIFY(lines[2].startsWith("     3  ") && lines[2].endsWith("refused: line-check"));
        QVERIFY(lines[3].contains("Раскрой.txt") && lines[3].contains("РАСКРОЙ"));
        QVERIFY(lines[4].contains(" - ") && lines[4].endsWith("card-file-deleted: one"));
        QVERIFY2(lines[5].contains("(S1\\r\\n)") && lines[5].contains("e\\x1b]0;x\\x07.txt"),
                 qPrintable(lines[5]));
        for (const QChar c : outcome.out)
            QVERIFY2(c == QLatin1Char('\n') || c.category() != QChar::Other_Control,
                     qPrintable(QString::number(c.unicode())));
    }

    // Every field of the journal's line keeps its name and value; "entry" is added.
    void jsonIsTheJournalLinesWithTheEntry() {
        QList<JournalEntry> stored;
        LocalJournalStore store(JournalFolder());
        QVERIFY(!store.Open());
        store.Read({}, [&](const JournalEntry& entry) { stored.append(entry); });
        QCOMPARE(stored.size(), 6);

        const CliOutcome outcome = RunCli({"journal", "--json"}, program_);
        QCOMPARE(outcome.exitCode, 0);
        const QList<QJsonObject> printed = JsonObjects(outcome.out);
        QCOMPARE(printed.size(), stored.size());
        for (qsizetype i = 0; i < stored.size(); ++i) {
            QJsonObject line = printed[i];
            QCOMPARE(line.value("entry").toInteger(), qint64(stored[i].sequence));
            line.remove("entry");
            QCOMPARE(line, QJsonDocument::fromJson(JournalLine(stored[i])).object());
        }
        for (const char* field : {"time", "program", "host", "port", "serial", "source", "card",
                                  "bytes", "sha256", "modified", "outcome", "detail", "entry"})
            QVERIFY2(printed[0].contains(QLatin1String(field)), field);
        QVERIFY(printed[0].value("entry").isDouble());
    }

    // A direction override or a C1 control in a file name reaches the terminal
    // as a JSON escape, and the line still reads back as the entry.
    void jsonEscapesWhatActsOnTheTerminal() {
        QTemporaryDir data;
        UseDataFolder(data.path());
        EntryToStore stored = Entries(now_)[0];
        stored.entry.source = QStringLiteral("/cuts/\u202Etxt.exe\u0085.txt");
        Store(JournalFolder(), {stored});

        const CliOutcome outcome = RunCli({"journal", "--json"}, program_);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.contains("\\u202e") && outcome.out.contains("\\u0085"),
                 qPrintable(outcome.out));
        QVERIFY(!outcome.out.contains(QChar(0x202E)) && !outcome.out.contains(QChar(0x85)));
        const auto back = ParseJournalLine(outcome.out.toUtf8());
        QVERIFY(back);
        QCOMPARE(back->source, stored.entry.source);
    }

    // A card file deleted by a name list shows escaped: the journal shows it
    // the same way, and --card takes it so.
    void cardNameAsListShowsIt() {
        QTemporaryDir data;
        UseDataFolder(data.path());
        const QDateTime time = now_.addSecs(-60);
        Store(JournalFolder(), {{Entry(101, time, "127.0.0.1", 5000, "S1", {}, "TAB\tX",
                                       JournalOutcome::CardFileDeleted, QStringLiteral("one")),
                                 {}},
                                {Entry(102, time, "127.0.0.1", 5000, "S1", {}, "TAB\\tX",
                                       JournalOutcome::CardFileDeleted, QStringLiteral("one")),
                                 {}}});

        const CliOutcome text = RunCli({"journal"}, program_);
        const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(" TAB\\tX ") && lines[1].contains(" TAB\\\\tX "),
                 qPrintable(text.out));
        const CliOutcome tab = RunCli({"journal", "--json", "--card", "TAB\\tX"}, program_);
        QCOMPARE(EntryNumbers(tab.out), QList<qint64>{1});
        const CliOutcome backslash = RunCli({"journal", "--json", "--card", "TAB\\\\tX"}, program_);
        QCOMPARE(EntryNumbers(backslash.out), QList<qint64>{2});
    }

    // --days reads the last days by the journal's index on time: a journal
    // of a million entries answers at once.
    void daysOfALongJournal() {
        // In memory where the system has a folder for it: the filling is the long part.
        QTemporaryDir data(QDir("/dev/shm").exists()
                               ? QStringLiteral("/dev/shm/katrel-journal-XXXXXX")
                               : QString());
        UseDataFolder(data.path());
        constexpr int Count = 1'000'000;
        // One a minute, the last half a minute ago: two years.
        // At a fixed offset: a local time looks up the zone for each entry.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime start =
            now.toOffsetFromUtc(now.offsetFromUtc()).addSecs(-qint64(Count - 1) * 60 - 30);
        {
            LocalJournalStore store(JournalFolder());
            QVERIFY(!store.Open());
            QList<EntryToStore> batch;
            for (int i = 0; i < Count; ++i) {
                batch.append({Entry(100 + i + 1, start.addSecs(qint64(i) * 60), "127.0.0.1", 5000,
                                    "S1", QStringLiteral("/cuts/%1.txt").arg(i % 300),
                                    QByteArray::number(i % 300), JournalOutcome::Proven),
                              {}});
                if (batch.size() == 50'000) {
                    store.Append(batch);
                    batch.clear();
                }
            }
            store.Append(batch);
        }
        QElapsedTimer timer;
        timer.start();
        const CliOutcome outcome = RunCli({"journal", "--json", "--days", "7"}, program_);
        const qint64 elapsedMs = timer.elapsed();
        QCOMPARE(outcome.exitCode, 0);
        // The last seven days, the minute the filling took aside.
        const QList<qint64> numbers = EntryNumbers(outcome.out);
        QVERIFY2(std::abs(numbers.size() - 7 * 24 * 60) <= 2,
                 qPrintable(QString::number(numbers.size())));
        QCOMPARE(numbers.last(), qint64(Count));
        QCOMPARE(numbers.first(), qint64(Count) - numbers.size() + 1);
        QVERIFY2(elapsedMs < 3000, qPrintable(QString::number(elapsedMs)));
        qInfo("--days 7 of %d entries: %lld ms", Count, elapsedMs);
    }

    // By its number: the cut list as it was sent, byte for byte, under its
    // source's name in the current folder or where --to says.
    void restoreByEntry() {
        QTemporaryDir here;
        const CliOutcome outcome =
            RunCliIn(here.path(), {"journal", "restore", "--entry", "4"}, program_);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.err, QString());
        QVERIFY2(outcome.out.startsWith("entry 4 (card РАСКРОЙ, ") &&
                     outcome.out.contains("Раскрой.txt"),
                 qPrintable(outcome.out));
        QCOMPARE(FileBytes(here.filePath("Раскрой.txt")), CutListBody('4'));

        const QString to = here.filePath("back.txt");
        const CliOutcome json =
            RunCli({"journal", "restore", "--entry", "1", "--to", to, "--json"}, program_);
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(FileBytes(to), CutListBody('1'));
        const QJsonObject told = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(told.value("entry").toInteger(), qint64(1));
        QCOMPARE(told.value("file").toString(), to);
        QCOMPARE(told.value("bytes").toInteger(), qint64(CutListBody('1').size()));
        QCOMPARE(told.value("sha256").toString().toLatin1(), Sha256(CutListBody('1')));

        // A folder takes the source's name.
        QVERIFY(QDir(here.path()).mkdir("sub"));
        QCOMPARE(
            RunCli({"journal", "restore", "--entry", "2", "--to", here.filePath("sub")}, program_)
                .exitCode,
            0);
        QCOMPARE(FileBytes(here.filePath("sub/a.txt")), CutListBody('2'));
    }

    // By card name and controller: the newest delivery there whose cut list is kept.
    void restoreByCardAndController() {
        QTemporaryDir data;
        UseDataFolder(data.path());
        const QString local = QStringLiteral("127.0.0.1");
        const QDateTime t = now_.addDays(-1);
        Store(JournalFolder(),
              {
                  {Entry(101, t, local, 5000, "S1", "/cuts/k.txt", "K", JournalOutcome::Sent),
                   CutListBody('a')},
                  {Entry(102, t.addSecs(60), local, 5000, "S1", "/cuts/k.txt", "K",
                         JournalOutcome::Proven),
                   CutListBody('b')},
                  // Sent to another controller, later.
                  {Entry(103, t.addSecs(120), "10.0.0.9", 6000, "S9", "/cuts/k.txt", "K",
                         JournalOutcome::Proven),
                   CutListBody('c')},
                  // Newer, but its cut list is no longer kept.
                  {Entry(104, t.addSecs(180), local, 5000, "S1", "/cuts/k.txt", "K",
                         JournalOutcome::Proven),
                   {}},
                  // Not a delivery.
                  {Entry(105, t.addSecs(240), local, 5000, "S1", "/cuts/k.txt", "K",
                         JournalOutcome::Refused, QStringLiteral("line-check")),
                   {}},
                  {Entry(106, t.addSecs(300), local, 5000, "S1", {}, "K",
                         JournalOutcome::CardFileDeleted, QStringLiteral("one")),
                   {}},
                  {Entry(107, t.addSecs(360), local, 5000, "S1", "/cuts/p.txt", "P",
                         JournalOutcome::Proven),
                   {}},
              });
        QTemporaryDir here;
        for (const QString& controller : QStringList{"S1", "127.0.0.1:5000", "127.0.0.1"}) {
            const QString to = here.filePath("k-" + QString(controller).replace(':', '-'));
            const CliOutcome outcome = RunCli(
                {"journal", "restore", "--card", "K", "--controller", controller, "--to", to},
                program_);
            QCOMPARE(outcome.exitCode, 0);
            QVERIFY2(outcome.out.startsWith("entry 2 (card K, "), qPrintable(outcome.out));
            QCOMPARE(FileBytes(to), CutListBody('b'));
        }
        const CliOutcome other = RunCli({"journal", "restore", "--card", "K", "--controller", "S9",
                                         "--to", here.filePath("k9")},
                                        program_);
        QCOMPARE(other.exitCode, 0);
        QCOMPARE(FileBytes(here.filePath("k9")), CutListBody('c'));

        // No such delivery: 7; one whose cut list is no longer kept: 8.
        const CliOutcome none = RunCli(
            {"journal", "restore", "--card", "Z", "--controller", "S1", "--to", here.filePath("z")},
            program_);
        QCOMPARE(none.exitCode, 7);
        QVERIFY2(none.err.contains("no delivery of Z to S1"), qPrintable(none.err));
        const CliOutcome pruned = RunCli(
            {"journal", "restore", "--card", "P", "--controller", "S1", "--to", here.filePath("p")},
            program_);
        QCOMPARE(pruned.exitCode, 8);
        QVERIFY2(pruned.err.contains("entry 7") && pruned.err.contains("no longer kept"),
                 qPrintable(pruned.err));
        QVERIFY(!QFile::exists(here.filePath("z")) && !QFile::exists(here.filePath("p")));
    }

    // An existing file is never written over, nor one a link points to.
    void restoreNeverOverwrites() {
        QTemporaryDir here;
        const QString there = here.filePath("a.txt");
        QVERIFY(WriteFile(there, "the operator's own\n"));
        for (const QStringList& arguments :
             {QStringList{"journal", "restore", "--entry", "1"},
              QStringList{"journal", "restore", "--entry", "1", "--to", there},
              QStringList{"journal", "restore", "--card", "A", "--controller", "S1"}}) {
            const CliOutcome outcome = RunCliIn(here.path(), arguments, program_);
            QCOMPARE(outcome.exitCode, 2);
            QCOMPARE(outcome.out, QString());
            QVERIFY2(outcome.err.contains("a.txt exists already: nothing was written"),
                     qPrintable(outcome.err));
            QCOMPARE(FileBytes(there), QByteArray("the operator's own\n"));
        }
        const QString link = here.filePath("link.txt");
        QVERIFY(::symlink(qPrintable(here.filePath("target.txt")), qPrintable(link)) == 0);
        const CliOutcome linked =
            RunCli({"journal", "restore", "--entry", "1", "--to", link}, program_);
        QCOMPARE(linked.exitCode, 2);
        QVERIFY(!QFile::exists(here.filePath("target.txt")));
    }

    // Entries that kept no cut list, and a file that cannot be made.
    void restoreFailures_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("error");
        QTest::newRow("no such entry")
            << QStringList{"--entry", "99"} << 7 << "the delivery journal has no entry 99";
        QTest::newRow("a refusal") << QStringList{"--entry", "3"} << 8
                                   << "entry 3 (card B, " + now_.addDays(-2).toString("yyyy-MM-dd");
        QTest::newRow("a card file deleted")
            << QStringList{"--entry", "5"} << 8 << "deleted a card file: it sent no cut list";
        QTest::newRow("no longer kept")
            << QStringList{"--entry", "6"} << 8 << "its cut list is no longer kept";
        QTest::newRow("no folder")
            << QStringList{"--entry", "1", "--to", "/nonexistent-folder/x.txt"} << 9
            << "/nonexistent-folder/x.txt cannot be written (";
    }
    void restoreFailures() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QString, error);
        QTemporaryDir here;
        const CliOutcome outcome =
            RunCliIn(here.path(), QStringList{"journal", "restore"} + arguments, program_);
        QCOMPARE(outcome.exitCode, exit);
        QCOMPARE(outcome.out, QString());
        QVERIFY2(outcome.err.startsWith("katrel-cli: ") && outcome.err.contains(error),
                 qPrintable(outcome.err));
        QCOMPARE(QDir(here.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
        // Told in JSON too.
        const CliOutcome json = RunCliIn(
            here.path(), QStringList{"journal", "restore", "--json"} + arguments, program_);
        QCOMPARE(JsonObjects(json.out).value(0).value("exit").toInt(), exit);
    }

    // How long cut lists are kept: shown, set, bounded; the old ones go.
    void keep() {
        QTemporaryDir data;
        UseDataFolder(data.path());
        const CliOutcome fresh = RunCli({"journal", "keep"}, program_);
        QCOMPARE(fresh.exitCode, 0);
        QCOMPARE(fresh.out, QStringLiteral("cut lists kept 365 days, at most 256 MB in all\n"));
        QVERIFY(!QDir(JournalFolder()).exists()); // showing makes no journal

        Store(JournalFolder(), {{Entry(101, now_.addDays(-10), "127.0.0.1", 5000, "S1",
                                       "/cuts/old.txt", "OLD", JournalOutcome::Proven),
                                 CutListBody('o')}});
        QTemporaryDir here;
        QCOMPARE(
            RunCli({"journal", "restore", "--entry", "1", "--to", here.filePath("1")}, program_)
                .exitCode,
            0);

        const CliOutcome set = RunCli({"journal", "keep", "--days", "5", "--size", "20"}, program_);
        QCOMPARE(set.exitCode, 0);
        QCOMPARE(set.out, QStringLiteral("cut lists kept 5 days, at most 20 MB in all\n"));
        const CliOutcome size = RunCli({"journal", "keep", "--size", "1", "--json"}, program_);
        QCOMPARE(size.out, QStringLiteral("{\"bytes\":1048576,\"days\":5}\n"));
        LocalJournalStore store(JournalFolder());
        QVERIFY(!store.Open());
        QCOMPARE(store.Keeping().days, 5);
        QCOMPARE(qint64(store.Keeping().bytes), qint64(1024 * 1024));

        // Ten days old, kept five: gone.
        const CliOutcome gone =
            RunCli({"journal", "restore", "--entry", "1", "--to", here.filePath("2")}, program_);
        QCOMPARE(gone.exitCode, 8);
        QVERIFY(!QFile::exists(here.filePath("2")));

        for (const QStringList& bad : {QStringList{"--days", "0"}, QStringList{"--days", "36601"},
                                       QStringList{"--size", "0"}, QStringList{"--size", "1048577"},
                                       QStringList{"--size", "ten"}}) {
            const CliOutcome outcome = RunCli(QStringList{"journal", "keep"} + bad, program_);
            QCOMPARE(outcome.exitCode, 2);
            QVERIFY2(outcome.err.contains("bad " + bad[0].mid(2) + " '" + bad[1] + "'"),
                     qPrintable(outcome.err));
        }
        QCOMPARE(store.Keeping().days, 5);
        QVERIFY(RunCli({"journal", "keep", "--days", "36600", "--size", "1048576"}, program_)
                    .out.startsWith("cut lists kept 36600 days, at most 1048576 MB"));
    }

    // Something other than the journal where it should be: told with its
    // path, exit 6, in every journal command.
    void journalThatCannotBeOpened() {
        QTemporaryDir data;
        UseDataFolder(data.path());
        const QString path = QDir(JournalFolder()).filePath("journal.db");
        QVERIFY(QDir().mkpath(path));
        for (const QStringList& arguments :
             {QStringList{"journal"}, QStringList{"journal", "--days", "1"},
              QStringList{"journal", "restore", "--entry", "1", "--to", data.filePath("x")},
              QStringList{"journal", "keep"}, QStringList{"journal", "keep", "--days", "3"}}) {
            const CliOutcome outcome = RunCli(arguments, program_);
            QCOMPARE(outcome.exitCode, 6);
            QCOMPARE(outcome.out, QString());
            QCOMPARE(outcome.err, "katrel-cli: the delivery journal " + path + " is not a file\n");
        }
        const CliOutcome json = RunCli({"journal", "--json"}, program_);
        QCOMPARE(json.exitCode, 6);
        QCOMPARE(JsonObjects(json.out).value(0).value("exit").toInt(), 6);
        QVERIFY(JsonObjects(json.out).value(0).value("error").toString().contains(path));
    }

    // A damaged journal is told with where it was kept; the next run reads the new one.
    void damagedJournal() {
        QTemporaryDir data;
        UseDataFolder(data.path());
        QVERIFY(QDir().mkpath(JournalFolder()));
        const QString path = QDir(JournalFolder()).filePath("journal.db");
        QVERIFY(WriteFile(path, QByteArray(8192, 'x')));
        const CliOutcome outcome = RunCli({"journal"}, program_);
        QCOMPARE(outcome.exitCode, 6);
        QVERIFY2(
            outcome.err.startsWith("katrel-cli: the delivery journal " + path + " was damaged") &&
                outcome.err.contains("kept as " + path + ".damaged-"),
            qPrintable(outcome.err));
        const CliOutcome again = RunCli({"journal"}, program_);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.err, QString());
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
        const CliOutcome restore =
            RunCli({"journal", "restore", "--entry", "1", "--to", data.filePath("x")}, program_);
        QCOMPARE(restore.exitCode, 7);
        QVERIFY(!QDir(JournalFolder()).exists());
    }

    // The monthly files of the journal's first form are taken in, in their order.
    void monthlyFilesTakenIn() {
        QTemporaryDir data;
        UseDataFolder(data.path());
        QVERIFY(QDir().mkpath(JournalFolder()));
        const QList<EntryToStore> entries = Entries(now_);
        // A month's file of the journal's first form, as earlier programs wrote it.
        const QString month = QDir(JournalFolder()).filePath("journal-2026-11.jsonl");
        QVERIFY(WriteFile(month, JournalLine(entries[0].entry) + JournalLine(entries[1].entry)));
        const CliOutcome outcome = RunCli({"journal", "--json"}, program_);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(EntryNumbers(outcome.out), (QList<qint64>{1, 2}));
        QVERIFY(!QFile::exists(month) && QFile::exists(month + ".imported"));
    }

    void badCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("no days") << QStringList{"journal", "--days", "0"} << "bad days '0'";
        QTest::newRow("days not a number")
            << QStringList{"journal", "--days", "two"} << "bad days 'two'";
        QTest::newRow("too many days")
            << QStringList{"journal", "--days", "36601"} << "whole days from 1 to 36600";
        QTest::newRow("no such date")
            << QStringList{"journal", "--since", "2026-13-01"} << "bad date '2026-13-01'";
        QTest::newRow("days and since")
            << QStringList{"journal", "--days", "1", "--since", "2026-01-01"} << "not both";
        QTest::newRow("an address") << QStringList{"journal", "--host", "127.0.0.1"}
                                    << "--host is an option of the commands that reach";
        QTest::newRow("an argument") << QStringList{"journal", "x"} << "unexpected argument 'x'";
        QTest::newRow("two arguments")
            << QStringList{"journal", "restore", "x"} << "unexpected argument 'x'";
        QTest::newRow("a journal option elsewhere")
            << QStringList{"check", "--card", "A", "x.txt"} << "--card is an option of journal";
        QTest::newRow("restore without what")
            << QStringList{"journal", "restore"} << "give --entry N, or --card NAME with";
        QTest::newRow("restore by card alone")
            << QStringList{"journal", "restore", "--card", "A"} << "give --entry N, or --card";
        QTest::newRow("restore by both") << QStringList{"journal", "restore", "--entry",      "1",
                                                        "--card",  "A",       "--controller", "S1"}
                                         << "give --entry N, or --card";
        QTest::newRow("restore, entry 0")
            << QStringList{"journal", "restore", "--entry", "0"} << "bad entry '0'";
        QTest::newRow("restore, days")
            << QStringList{"journal", "restore", "--entry", "1", "--days", "2"}
            << "--days is an option of journal and journal keep only";
        QTest::newRow("entry in the listing")
            << QStringList{"journal", "--entry", "1"} << "--entry is an option of journal restore";
        QTest::newRow("to in keep") << QStringList{"journal", "keep", "--to", "x"}
                                    << "--to is an option of journal restore";
        QTest::newRow("size in the listing")
            << QStringList{"journal", "--size", "3"} << "--size is an option of journal keep";
        QTest::newRow("card in keep") << QStringList{"journal", "keep", "--card", "A"}
                                      << "--card is an option of journal and journal restore";
    }
    void badCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const CliOutcome outcome = RunCli(arguments, program_);
        QCOMPARE(outcome.exitCode, 2);
        QCOMPARE(outcome.out, QString());
        QVERIFY2(outcome.err.contains(error), qPrintable(outcome.err));
    }

    // The help names the commands and where this user's journal is.
    void helpTellsWhereTheJournalIs() {
        const CliOutcome outcome = RunCli({"--help"}, program_);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(outcome.out.contains("  journal "));
        QVERIFY(outcome.out.contains("  journal restore --entry N"));
        QVERIFY(outcome.out.contains("  journal keep [--days N] [--size MB]"));
        QVERIFY(outcome.out.contains(
            QDir::toNativeSeparators(QDir(JournalFolder()).filePath("journal.db"))));
        for (const char* status : {"  6  journal", "  7  journal restore", "  8  journal restore",
                                   "  9  journal restore"})
            QVERIFY2(outcome.out.contains(QLatin1String(status)), status);
    }

  private:
    QTemporaryDir scratch_;
    QTemporaryDir data_;
    QTemporaryDir work_;
    LoopbackListener untouched_;
    QString program_;
    QDateTime now_;
};

QTEST_GUILESS_MAIN(TestCliJournalCommand)
#include "test_cli_journal_command.moc"
