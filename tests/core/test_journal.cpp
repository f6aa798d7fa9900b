// The delivery journal: lines that read back as written, torn lines skipped
// and counted once, three programs appending at once without a line lost or
// broken, and what stands on a card by the journal.
#include "journal/journal_index.h"
#include "journal/journal_line.h"
#include "journal/journal_location.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// The test runs itself as one of the programs that append at once.
constexpr char WriterVariable[] = "KATREL_TEST_JOURNAL_WRITER";

// The fixed offset of 3600 seconds makes the expected line text the same in whatever time zone the
// test runs.
const QDateTime When(QDate(2026, 12, 17), QTime(14, 5, 3, 120), QTimeZone(3600));

JournalEntry Entry(JournalOutcome outcome, const Bytes& card, const QString& source = {},
                   const Bytes& serial = "S1") {
    JournalEntry entry;
    entry.time = When;
    entry.program = QStringLiteral("katrel-cli");
    entry.controller = {QStringLiteral("127.0.0.1"), 5000, serial};
    entry.source = source;
    entry.cardName = card;
    entry.bytes = 42;
    entry.outcome = outcome;
    return entry;
}

// Goes around JournalWriter to put down bytes it would not write itself. Opening for append
// creates a file that is not there yet. A failed check returns only from this helper, not from the
// calling test.
void AppendRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Appends `count` entries as program `name`; the exit status says whether every one went.
int WriteAsProgram(const QString& folder, const QString& name, int count) {
    JournalWriter writer(folder);
    for (int i = 0; i < count; ++i) {
        // Program name and counter make each source unique, such as /cuts/a-0.txt, which lets the
        // parent test tell the entries apart.
        JournalEntry entry = Entry(JournalOutcome::Proven, "CARD" + Bytes::number(i),
                                   QStringLiteral("/cuts/%1-%2.txt").arg(name).arg(i));
        entry.program = name;
        entry.time = QDateTime::currentDateTime();
        // Append returns an error on failure and nothing on success, so a true result means the
        // line did not go in.
        if (writer.Append(entry))
            return 1;
    }
    return 0;
}

// Reads the journal with `read` (ReadNew or ReadAll); the entries it handed on.
template <class Read> QList<JournalEntry> Entries(Read read, JournalReading* reading = nullptr) {
    QList<JournalEntry> entries;
    const JournalReading met = read([&](const JournalEntry& entry) { entries.append(entry); });
    // The reader's own count must match the entries it handed on. A mismatch gives an empty list
    // and leaves `reading` untouched, so a caller that expects entries fails.
    if (met.entries != entries.size())
        return {};
    if (reading)
        *reading = met;
    return entries;
}

} // namespace

class JournalTest : public QObject {
    Q_OBJECT

  private slots:
    void lineReadsBackAsWritten() {
        // Values that strain the line format: bytes outside ASCII in the card name and serial, and
        // quotes, Cyrillic and a tab in the source.
        JournalEntry entry = Entry(JournalOutcome::Proven, "\xCA\xD3\xD5\xCD\xDF_1",
                                   QStringLiteral("/home/op/\"кухня\"\t1.txt"), "SN\xC0");
        entry.sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
        entry.sourceModified = When.addSecs(-60);
        entry.detail = QStringLiteral("acknowledged");
        const QByteArray line = JournalLine(entry);
        // The newline is what separates entries, so the one at the end must be the only one.
        QCOMPARE(line.count('\n'), 1);
        QVERIFY(line.endsWith('\n'));
        QVERIFY(line.contains("\"time\":\"2026-12-17T14:05:03.120+01:00\""));
        // Changes the offset but not the moment: 14:05 at +01:00 is 13:05 in UTC, which is written
        // as +00:00.
        entry.time = entry.time.toOffsetFromUtc(0);
        QVERIFY(JournalLine(entry).contains("\"time\":\"2026-12-17T13:05:03.120+00:00\""));
        // Minus 12600 seconds is -03:30, so 13:05 UTC becomes 09:35. The half hour checks that the
        // minutes of a negative offset come out right.
        entry.time = entry.time.toOffsetFromUtc(-(3 * 3600 + 1800));
        QVERIFY(JournalLine(entry).contains("\"time\":\"2026-12-17T09:35:03.120-03:30\""));

        const auto back = ParseJournalLine(line);
        QVERIFY(back);
        // QDateTime compares moments, so this holds although entry.time has moved to -03:30 since
        // the line was made. The offset as written therefore needs the next check.
        QCOMPARE(back->time, entry.time);
        QCOMPARE(back->time.offsetFromUtc(), 3600);
        QCOMPARE(back->program, entry.program);
        QCOMPARE(back->controller.host, entry.controller.host);
        QCOMPARE(back->controller.port, entry.controller.port);
        QCOMPARE(back->controller.serial, entry.controller.serial);
        QCOMPARE(back->source, entry.source);
        QCOMPARE(back->cardName, entry.cardName);
        QCOMPARE(back->bytes, entry.bytes);
        QCOMPARE(back->sha256, entry.sha256);
        QCOMPARE(back->sourceModified, entry.sourceModified);
        QCOMPARE(back->outcome, entry.outcome);
        QCOMPARE(back->detail, entry.detail);
    }

    void linesThatAreNoEntry_data() {
        QTest::addColumn<QByteArray>("line");
        const QByteArray whole = JournalLine(Entry(JournalOutcome::Sent, "A"));
        // Half a line leaves the JSON object unclosed.
        QTest::newRow("cut short") << whole.left(whole.size() / 2);
        QTest::newRow("no outcome") << QByteArray(R"({"time":"2026-12-17T14:05:03.000+01:00"})");
        QTest::newRow("unknown outcome")
            << QByteArray(R"({"time":"2026-12-17T14:05:03.000+01:00","outcome":"lost"})");
        QTest::newRow("no time") << QByteArray(R"({"outcome":"sent"})");
        // The text has the right shape, but February has no 30th, so the date must be checked as
        // well as the pattern.
        QTest::newRow("no such day")
            << QByteArray(R"({"time":"2026-02-30T14:05:03.000+01:00","outcome":"sent"})");
        // Time and outcome are good here; the object under x alone makes the line no entry.
        QTest::newRow("nested value")
            << QByteArray(R"({"time":"2026-12-17T14:05:03.000+01:00","outcome":"sent","x":{}})");
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("zero bytes") << QByteArray(40, '\0');
    }
    void linesThatAreNoEntry() {
        QFETCH(QByteArray, line);
        QVERIFY(!ParseJournalLine(line));
    }

    void tornLinesAreSkippedAndCountedOnce() {
        QTemporaryDir folder;
        JournalWriter writer(folder.path());
        QVERIFY(!writer.Append(Entry(JournalOutcome::Sent, "FIRST")));
        // The file follows from the entry's date, not from today's, so the raw bytes land beside
        // the writer's lines.
        const QString file = JournalMonthFile(folder.path(), When.date());
        // Thirty bytes end inside the object and before the newline.
        const QByteArray torn = JournalLine(Entry(JournalOutcome::Sent, "TORN")).left(30);
        AppendRaw(file, torn + '\n');
        QVERIFY(!writer.Append(Entry(JournalOutcome::Sent, "SECOND")));
        // Without a newline this piece stays open until the next append.
        AppendRaw(file, torn); // a power cut in the middle of the last line

        JournalReader reader(folder.path());
        const auto readNew = [&](auto take) { return reader.ReadNew(take); };
        JournalReading reading;
        QList<JournalEntry> entries = Entries(readNew, &reading);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[1].cardName, Bytes("SECOND"));
        QCOMPARE(reading.tornLines, 1); // the unended last line may be being written

        // The next line starts a line of its own, and the torn one is counted once.
        QVERIFY(!writer.Append(Entry(JournalOutcome::Sent, "THIRD")));
        entries = Entries(readNew, &reading);
        // The reader goes on from where it stopped, so FIRST and SECOND do not come again. The
        // torn piece counts now because the append of THIRD closed it off.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].cardName, Bytes("THIRD"));
        QCOMPARE(reading.tornLines, 1);
        QCOMPARE(Entries(readNew, &reading).size(), 0);
        // The count belongs to one reading and does not add up over the reader's life.
        QCOMPARE(reading.tornLines, 0);

        AppendRaw(file, torn);
        JournalReader once(folder.path());
        QCOMPARE(Entries([&](auto take) { return once.ReadAll(take); }, &reading).size(), 3);
        // One torn line stood before SECOND, one before THIRD and one is still open at the end.
        // ReadAll counts that open one too, whereas ReadNew leaves it for later.
        QCOMPARE(reading.tornLines, 3);
    }

    void monthsAreFilesReadInOrder() {
        QTemporaryDir folder;
        JournalWriter writer(folder.path());
        // January 2027 is written first, so reading in the order of writing, or by month number
        // without the year, would fail the checks below.
        for (const QDate month : {QDate(2027, 1, 2), QDate(2026, 11, 30), QDate(2026, 12, 1)}) {
            JournalEntry entry = Entry(JournalOutcome::Sent, month.toString().toLatin1());
            // Only the date changes; the time of day and offset stay.
            entry.time.setDate(month);
            QVERIFY(!writer.Append(entry));
        }
        // Any day leads to its month's file: the entry is from the 30th, the question is about the
        // 1st.
        QVERIFY(QFile::exists(JournalMonthFile(folder.path(), QDate(2026, 11, 1))));
        JournalReader reader(folder.path());
        const auto entries = Entries([&](auto take) { return reader.ReadAll(take); });
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].time.date(), QDate(2026, 11, 30));
        QCOMPARE(entries[2].time.date(), QDate(2027, 1, 2));
    }

    void threeProgramsAppendingAtOnceLoseNoLine() {
        QTemporaryDir folder;
        constexpr int PerProgram = 1500;
        QList<QProcess*> programs;
        for (const QString& name :
             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            auto* program = new QProcess(this);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // This variable turns the child into a writer in main, which splits it at the bars
            // into folder, name and count. The folder path must therefore contain no bar.
            environment.insert(QString::fromLatin1(WriterVariable),
                               QStringLiteral("%1|%2|%3").arg(folder.path(), name).arg(PerProgram));
            program->setProcessEnvironment(environment);
            program->start(QCoreApplication::applicationFilePath(), {});
            programs.append(program);
        }
        // Waiting starts only after all three are running; waiting inside the loop above would run
        // them one after another.
        for (QProcess* program : programs) {
            QVERIFY(program->waitForFinished(120000));
            QCOMPARE(program->exitCode(), 0);
        }
        JournalReader reader(folder.path());
        JournalReading reading;
        const auto entries = Entries([&](auto take) { return reader.ReadAll(take); }, &reading);
        QCOMPARE(reading.tornLines, 0);
        QCOMPARE(entries.size(), 3 * PerProgram);
        // A total of 4500 could hide one entry lost and another doubled. As many different sources
        // show that each one arrived.
        QSet<QString> sources;
        for (const JournalEntry& entry : entries)
            sources.insert(entry.source);
        QCOMPARE(sources.size(), 3 * PerProgram);
    }

    void anUnwritableJournalSaysWhy() {
        QTemporaryDir folder;
        const QString notAFolder = folder.filePath(QStringLiteral("journal"));
        // A plain file in the folder's place blocks the writer even when the test runs as root,
        // which missing permissions would not.
        AppendRaw(notAFolder, "a file where the folder should be");
        const auto error = JournalWriter(notAFolder).Append(Entry(JournalOutcome::Sent, "A"));
        QVERIFY(error);
        QCOMPARE(error->path, QDir::toNativeSeparators(notAFolder));
    }

    // Each row: the entries in order, then what stands under card name "CUT" on
    // controller S1 at 127.0.0.1:5000 (the source it came from, empty: nothing).
    void standingDelivery_data() {
        QTest::addColumn<QList<JournalEntry>>("entries");
        QTest::addColumn<QString>("standing");
        const QString left = QStringLiteral("/cuts/left.txt");
        const QString right = QStringLiteral("/cuts/right.txt");
        using O = JournalOutcome;
        QTest::newRow("nothing") << QList<JournalEntry>{} << QString();
        QTest::newRow("sent") << QList{Entry(O::Sent, "CUT", left)} << left;
        QTest::newRow("proven") << QList{Entry(O::Proven, "CUT", left)} << left;
        // The latest delivery under a name takes the place of the earlier one.
        QTest::newRow("the newer delivery")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::Proven, "CUT", right)} << right;
        QTest::newRow("deleted since")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::CardFileDeleted, "CUT")} << QString();
        QTest::newRow("sent again after the deletion")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::CardFileDeleted, "CUT"),
                     Entry(O::Sent, "CUT", right)}
            << right;
        // Neither outcome touches the card: a refused upload leaves the old file, and
        // SourceRemoved concerns the source.
        QTest::newRow("refused and source removed change nothing")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::Refused, "CUT", right),
                     Entry(O::SourceRemoved, "CUT", left)}
            << left;
        // Failed counts like a delivery, unlike Refused, because the card may now hold the new
        // file.
        QTest::newRow("an upload that broke off may have left its file")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::Failed, "CUT", right)} << right;
        QTest::newRow("another card name")
            << QList{Entry(O::Proven, "OTHER", left), Entry(O::CardFileDeleted, "OTHER")}
            << QString();
        // Host and port match here, yet the differing serial is enough to rule the entry out.
        QTest::newRow("another controller")
            << QList{Entry(O::Proven, "CUT", left, "S2")} << QString();
        QTest::newRow("deleted on another controller")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::CardFileDeleted, "CUT", {}, "S2")}
            << left;
        JournalEntry elsewhere = Entry(O::Proven, "CUT", right);
        elsewhere.controller.host = QStringLiteral("127.0.0.2");
        QTest::newRow("the same serial at another address") << QList{elsewhere} << right;
        // With no serial in the entry, host and port decide together: port 5000 matches, 5001 in
        // the next row does not.
        JournalEntry noSerial = Entry(O::Proven, "CUT", right, {});
        QTest::newRow("no serial: by address") << QList{noSerial} << right;
        noSerial.controller.port = 5001;
        QTest::newRow("no serial, another port") << QList{noSerial} << QString();
    }
    void standingDelivery() {
        QFETCH(QList<JournalEntry>, entries);
        QFETCH(QString, standing);
        JournalIndex index;
        index.Add(entries);
        // The entry is made only for its controller, S1 at the default address; its outcome and
        // empty card name play no part.
        const auto delivery =
            index.StandingDelivery(Entry(JournalOutcome::Sent, {}).controller, "CUT");
        QCOMPARE(delivery ? delivery->source : QString(), standing);
    }
};

// Runs either the tests or, in a child process, one writer. The writer must return before the
// tests start, or each child would start three more.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // An unset variable reads as an empty string and splits into one part, so an ordinary run goes
    // on to the tests.
    const QStringList writer = qEnvironmentVariable(WriterVariable).split(QLatin1Char('|'));
    if (writer.size() == 3)
        return WriteAsProgram(writer[0], writer[1], writer[2].toInt());
    JournalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_journal.moc"
