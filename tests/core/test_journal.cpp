// The journal's entries: lines of the journal's first form (and of
// katrel-cli journal --json) that read back as written, torn lines skipped
// and counted once, and what stands on a card by the entries.
#include "journal/journal_index.h"
#include "journal/journal_line.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimeZone>

namespace {

// Milliseconds and a fixed offset of one hour make the written text predictable on a machine in
// any time zone: 2026-12-17T14:05:03.120+01:00.
const QDateTime When(QDate(2026, 12, 17), QTime(14, 5, 3, 120), QTimeZone(3600));

// The hash, the source's modification time and the detail keep their defaults. A test that needs
// another host or port changes the returned entry.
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

} // namespace

// Qt Test calls the private slots by name. Where a slot has a partner ending in _data, it runs
// once for each row the partner adds.
class JournalTest : public QObject {
    Q_OBJECT

  private slots:
    // The card name and the serial hold bytes that are not valid UTF-8, and the source holds
    // quotes, Cyrillic and a tab. All of them must survive a line of JSON text unchanged.
    void lineReadsBackAsWritten() {
        JournalEntry entry = Entry(JournalOutcome::Proven, "\xCA\xD3\xD5\xCD\xDF_1",
                                   QStringLiteral("/home/op/\"кухня\"\t1.txt"), "SN\xC0");
        entry.sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
        entry.sourceModified = When.addSecs(-60);
        entry.detail = QStringLiteral("acknowledged");
        const QByteArray line = JournalLine(entry);
        // One line feed in all, and that one at the end: nothing inside a value can split an entry
        // over two lines.
        QCOMPARE(line.count('\n'), 1);
        QVERIFY(line.endsWith('\n'));
        QVERIFY(line.contains("\"time\":\"2026-12-17T14:05:03.120+01:00\""));
        // The instant stays and the offset changes: 14:05:03 at +01:00 becomes 13:05:03, written
        // with +00:00 and not with Z.
        entry.time = entry.time.toOffsetFromUtc(0);
        QVERIFY(JournalLine(entry).contains("\"time\":\"2026-12-17T13:05:03.120+00:00\""));
        // -(3 * 3600 + 1800) is -12600 seconds, or -03:30, so 13:05:03 turns into 09:35:03. This
        // covers a negative offset that is not a whole hour.
        entry.time = entry.time.toOffsetFromUtc(-(3 * 3600 + 1800));
        QVERIFY(JournalLine(entry).contains("\"time\":\"2026-12-17T09:35:03.120-03:30\""));

        const auto back = ParseJournalLine(line);
        QVERIFY(back);
        // QDateTime compares instants, so this holds although entry.time is at -03:30 by now. The
        // line was written before that change, hence the separate check for its offset of 3600.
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
        QTest::newRow("cut short") << whole.left(whole.size() / 2);
        QTest::newRow("no outcome") << QByteArray(R"({"time":"2026-12-17T14:05:03.000+01:00"})");
        QTest::newRow("unknown outcome")
            << QByteArray(R"({"time":"2026-12-17T14:05:03.000+01:00","outcome":"lost"})");
        QTest::newRow("no time") << QByteArray(R"({"outcome":"sent"})");
        // The text has the right form, but February has no 30th, so matching the pattern alone is
        // not enough.
        QTest::newRow("no such day")
            << QByteArray(R"({"time":"2026-02-30T14:05:03.000+01:00","outcome":"sent"})");
        // Time and outcome are both good here, so the object under "x" is the sole reason to
        // refuse the line.
        QTest::newRow("nested value")
            << QByteArray(R"({"time":"2026-12-17T14:05:03.000+01:00","outcome":"sent","x":{}})");
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("zero bytes") << QByteArray(40, '\0');
    }
    void linesThatAreNoEntry() {
        QFETCH(QByteArray, line);
        QVERIFY(!ParseJournalLine(line));
    }

    // Each row: the entries in order, then what stands under card name "CUT" on
    // controller S1 at 127.0.0.1:5000 (the source it came from, empty: nothing).
    void standingDelivery_data() {
        QTest::addColumn<QList<JournalEntry>>("entries");
        QTest::addColumn<QString>("standing");
        const QString left = QStringLiteral("/cuts/left.txt");
        const QString right = QStringLiteral("/cuts/right.txt");
        using O = JournalOutcome;
        // The element type is spelled out because empty braces give QList nothing to deduce it
        // from.
        QTest::newRow("nothing") << QList<JournalEntry>{} << QString();
        QTest::newRow("sent") << QList{Entry(O::Sent, "CUT", left)} << left;
        QTest::newRow("proven") << QList{Entry(O::Proven, "CUT", left)} << left;
        QTest::newRow("the newer delivery")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::Proven, "CUT", right)} << right;
        QTest::newRow("deleted since")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::CardFileDeleted, "CUT")} << QString();
        QTest::newRow("sent again after the deletion")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::CardFileDeleted, "CUT"),
                     Entry(O::Sent, "CUT", right)}
            << right;
        QTest::newRow("refused and source removed change nothing")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::Refused, "CUT", right),
                     Entry(O::SourceRemoved, "CUT", left)}
            << left;
        // The failed entry replaces the proven one: part of right.txt may already lie on the card
        // under that name.
        QTest::newRow("an upload that broke off may have left its file")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::Failed, "CUT", right)} << right;
        QTest::newRow("another card name")
            << QList{Entry(O::Proven, "OTHER", left), Entry(O::CardFileDeleted, "OTHER")}
            << QString();
        QTest::newRow("another controller")
            << QList{Entry(O::Proven, "CUT", left, "S2")} << QString();
        QTest::newRow("deleted on another controller")
            << QList{Entry(O::Proven, "CUT", left), Entry(O::CardFileDeleted, "CUT", {}, "S2")}
            << left;
        JournalEntry elsewhere = Entry(O::Proven, "CUT", right);
        elsewhere.controller.host = QStringLiteral("127.0.0.2");
        // With a serial on both sides the address does not count, so a controller whose host has
        // changed is still the same one.
        QTest::newRow("the same serial at another address") << QList{elsewhere} << right;
        JournalEntry noSerial = Entry(O::Proven, "CUT", right, {});
        QTest::newRow("no serial: by address") << QList{noSerial} << right;
        // The row above holds its own copy of the entry, so changing the port here affects just
        // the next row.
        noSerial.controller.port = 5001;
        QTest::newRow("no serial, another port") << QList{noSerial} << QString();
    }
    void standingDelivery() {
        QFETCH(QList<JournalEntry>, entries);
        QFETCH(QString, standing);
        JournalIndex index;
        index.Add(entries);
        const auto delivery =
            index.StandingDelivery(Entry(JournalOutcome::Sent, {}).controller, "CUT");
        // No delivery and an empty source compare alike. Rows that expect a delivery therefore
        // name a source that is not empty.
        QCOMPARE(delivery ? delivery->source : QString(), standing);
    }
};

QTEST_GUILESS_MAIN(JournalTest)
#include "test_journal.moc"
