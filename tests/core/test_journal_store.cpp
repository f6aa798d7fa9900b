// The delivery journal's database: three programs recording at once with
// nothing lost and everything in commit order; what stands on a card decided
// by that order, never by the clock; the bodies as sent kept once and let go
// oldest first; the journal's first form taken in once; and a journal that
// is damaged, not a file, read-only, locked, of a newer Katrel or on a full
// disk told once while the transfers go on with what is kept in memory.
#include "journal/journal_line.h"
#include "journal/local_journal_store.h"
#include "journal/sqlite_database.h"
#include "transfer/delivery_journal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <chrono>

#ifndef _WIN32
#include "support/immutable_file.h"
#include "support/resident_memory.h"

#include <sys/stat.h>
#endif

namespace {

using namespace std::chrono_literals;

// The test runs itself as one of the programs that record at once.
constexpr char WriterVariable[] = "KATREL_TEST_JOURNAL_WRITER";

const JournalController Controller{QStringLiteral("127.0.0.1"), 5000, "S1"};

// The default time is evaluated at each call, so entries made without one carry the moment they
// were built.
JournalEntry Entry(JournalOutcome outcome, const Bytes& card, const QString& source,
                   const QDateTime& time = QDateTime::currentDateTime()) {
    JournalEntry entry;
    entry.time = time;
    entry.program = QStringLiteral("katrel-cli");
    entry.controller = Controller;
    entry.source = source;
    entry.cardName = card;
    entry.bytes = 11;
    entry.outcome = outcome;
    return entry;
}

QString JournalPath(const QTemporaryDir& folder) {
    return folder.filePath(QStringLiteral("journal.db"));
}

// Records `count` entries as program `name`, one transaction each, as the
// window, a watch and katrel-cli do. A turn the others kept the journal past
// the wait is kept in memory and written later, as in the programs; the exit
// status says whether every entry reached the journal in the end.
int RecordAsProgram(const QString& folder, const QString& name, int count) {
    // The wait of 0 ms makes a busy journal likely to turn a write away at once, which exercises
    // the path through memory.
    DeliveryJournal journal(folder, name, 0ms);
    for (int i = 0; i < count; ++i) {
        // Card names repeat after fifty entries, so entry 50 is for CARD0 again, while the detail
        // below keeps the running number by which the parent process checks the order.
        JournalEntry entry = Entry(JournalOutcome::Proven, "CARD" + Bytes::number(i % 50),
                                   QStringLiteral("/cuts/%1.txt").arg(name));
        entry.detail = QString::number(i);
        journal.Record(entry);
        journal.Refresh();
    }
    // The last entries may still be in memory when the loop ends. Up to ten more rounds give them
    // the chance to be written before the process exits.
    for (int tries = 0; tries < 10 && journal.KeptInMemory() > 0; ++tries)
        journal.Refresh();
    // The warning goes to standard error, which the parent prints if this process ends with a
    // status other than 0.
    if (const auto fault = journal.TakeFault())
        qWarning("%s: %s", qPrintable(fault->path), qPrintable(fault->reason));
    return journal.KeptInMemory() == 0 ? 0 : 1;
}

// Keeps the order in which Read hands the entries over; the tests on commit order rely on no
// sorting being done here.
QList<JournalEntry> Entries(LocalJournalStore& store) {
    QList<JournalEntry> entries;
    store.Read({}, [&](const JournalEntry& entry) { entries.append(entry); });
    return entries;
}

// QVERIFY and QCOMPARE return without a value when they fail, so this helper has to be void. The
// file is closed when it goes out of scope, before the caller opens a journal on it.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Each test works in a temporary folder of its own, so none sees another's journal. Open returns a
// fault or nothing, which is why a good opening reads QVERIFY(!store.Open()).
class JournalStoreTest : public QObject {
    Q_OBJECT

  private slots:
    void threeProgramsAtOnceLoseNothingAndKeepCommitOrder() {
        QTemporaryDir folder;
        constexpr int PerProgram = 1500;
        QList<QProcess*> programs;
        for (const QString& name :
             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            auto* program = new QProcess(this);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // For the first program the value is the folder, then "a", then 1500, joined by bars.
            // main splits it again and records instead of running the tests.
            environment.insert(QString::fromLatin1(WriterVariable),
                               QStringLiteral("%1|%2|%3").arg(folder.path(), name).arg(PerProgram));
            program->setProcessEnvironment(environment);
            program->start(QCoreApplication::applicationFilePath(), {});
            programs.append(program);
        }
        // All three are started before the first wait, so that they overlap. Waiting inside the
        // loop above would run them one after the other and test nothing about sharing.
        for (QProcess* program : programs) {
            QVERIFY(program->waitForFinished(180000));
            QVERIFY2(program->exitCode() == 0, program->readAllStandardError().constData());
        }
        LocalJournalStore store(folder.path());
        QVERIFY(!store.Open());
        const QList<JournalEntry> entries = Entries(store);
        QCOMPARE(entries.size(), 3 * PerProgram);
        // Numbered in commit order: each program's entries in the order it made them.
        QHash<QString, int> next;
        // Sequences must rise strictly but may leave gaps. The count for a program starts at 0
        // when its name is first looked up, so its details must read 0, 1, 2 and so on; a lost
        // entry 4 would show as a 5 where 4 is due.
        int64_t sequence = 0;
        for (const JournalEntry& entry : entries) {
            QVERIFY(entry.sequence > sequence);
            sequence = entry.sequence;
            QCOMPARE(entry.detail.toInt(), next[entry.program]++);
        }
        // With 4500 entries in total and 1500 each for a and c, 1500 are left for b.
        QCOMPARE(next.value(QStringLiteral("a")), PerProgram);
        QCOMPARE(next.value(QStringLiteral("c")), PerProgram);
    }

    void entryReadsBackAsRecorded() {
        QTemporaryDir folder;
        LocalJournalStore store(folder.path());
        QVERIFY(!store.Open());
        JournalEntry entry = Entry(
            JournalOutcome::Attempt, "\xCA\xD3\xD5\xCD\xDF", QStringLiteral("/cuts/кухня.txt"),
            QDateTime(QDate(2026, 12, 17), QTime(9, 35, 3, 120), QTimeZone(-12600)));
        // The literal is in two parts because a hex escape takes in every hex digit that follows
        // it: written as one, "\xB917" would no longer be the byte B9 followed by the characters
        // 17.
        entry.controller.serial = "\xB9"
                                  "17";
        entry.sha256 = QByteArray(64, 'a');
        entry.sourceModified = entry.time.addSecs(-60);
        entry.detail = QStringLiteral("a \"quoted\"\nline");
        // Append answers with the sequence numbers it gave out, and the single entry has the
        // first. That number is the handle for completing the entry and for reading it back.
        entry.sequence = store.Append({{entry, {}}}).first();
        // Completing changes the outcome and the detail of the entry already stored. The expected
        // entry is changed in the same way below, and everything else must stay as it was
        // appended.
        store.Complete(entry.sequence, JournalOutcome::Proven, QStringLiteral("acknowledged"));
        entry.outcome = JournalOutcome::Proven;
        entry.detail = QStringLiteral("acknowledged");

        const auto back = store.Entry(entry.sequence);
        QVERIFY(back);
        // Comparing the written lines checks many fields at once, including the card name and
        // serial, whose bytes are not valid UTF-8.
        QCOMPARE(JournalLine(*back), JournalLine(entry));
        QCOMPARE(back->sequence, entry.sequence);
        QCOMPARE(back->time.offsetFromUtc(), -12600);
    }

    // Each row: the entries in order of their commits, with their clocks,
    // and the source that stands under "KITCHEN_" (empty: nothing).
    void standingFollowsCommitOrderNotTheClock_data() {
        QTest::addColumn<QList<JournalEntry>>("entries");
        QTest::addColumn<QString>("standing");
        const QDateTime january(QDate(2027, 1, 2), QTime(10, 0));
        const QDateTime december(QDate(2026, 12, 30), QTime(10, 0)); // the clock set back
        const QString left = QStringLiteral("/cuts/kitchen_cabinet_left.txt");
        const QString right = QStringLiteral("/cuts/kitchen_cabinet_right.txt");
        // Sorted by the clock, left from January would come last and stand. In commit order the
        // deletion removes left, and right is delivered after it.
        QTest::newRow("the clock set back across the month")
            << QList<JournalEntry>{Entry(JournalOutcome::Proven, "KITCHEN_", left, january),
                                   Entry(JournalOutcome::CardFileDeleted, "KITCHEN_", {}, december),
                                   Entry(JournalOutcome::Proven, "KITCHEN_", right, december)}
            << right;
        // By the clock the deletion would come before the delivery and left would still stand. It
        // was committed second, so nothing does.
        QTest::newRow("deleted after, by an earlier clock")
            << QList<JournalEntry>{Entry(JournalOutcome::Proven, "KITCHEN_", left, january),
                                   Entry(JournalOutcome::CardFileDeleted, "KITCHEN_", {}, december)}
            << QString();
        // An attempt without an end may have put its file on the card, for instance if the program
        // died after sending. It therefore counts as the newest delivery and displaces right.
        QTest::newRow("an attempt its program never completed")
            << QList<JournalEntry>{Entry(JournalOutcome::Proven, "KITCHEN_", right, december),
                                   Entry(JournalOutcome::Attempt, "KITCHEN_", left, december)}
            << left;
        QTest::newRow("a refusal leaves the card as it was")
            << QList<JournalEntry>{Entry(JournalOutcome::Sent, "KITCHEN_", left, january),
                                   Entry(JournalOutcome::Refused, "KITCHEN_", right, january)}
            << left;
        // The address stays the same and the serial alone differs. This entry is committed last,
        // yet it must not displace left on S1.
        JournalEntry otherController = Entry(JournalOutcome::Proven, "KITCHEN_", right, january);
        otherController.controller.serial = "S2";
        QTest::newRow("another controller's card")
            << QList<JournalEntry>{Entry(JournalOutcome::Proven, "KITCHEN_", left, december),
                                   otherController}
            << left;
    }
    void standingFollowsCommitOrderNotTheClock() {
        QFETCH(QList<JournalEntry>, entries);
        QFETCH(QString, standing);
        QTemporaryDir folder;
        LocalJournalStore store(folder.path());
        QVERIFY(!store.Open());
        // One call for each entry makes the order of the list the order of the commits.
        for (const JournalEntry& entry : entries)
            store.Append({{entry, {}}});
        const auto found = store.Standing(Controller, "KITCHEN_");
        QCOMPARE(found ? found->source : QString(), standing);
    }

    // Each row: the entries in order of their commits, and the outcome of
    // the left cut list's last entry on this controller (-1: none).
    void lastOfSourceIsItsNewestEntryOnThisController_data() {
        // The outcome travels as an int so that -1 can stand for no entry at all, which the
        // enumeration is not asked to express.
        QTest::addColumn<QList<JournalEntry>>("entries");
        QTest::addColumn<int>("last");
        const QString left = QStringLiteral("/cuts/kitchen_cabinet_left.txt");
        const QString right = QStringLiteral("/cuts/kitchen_cabinet_right.txt");
        // The card name is the same, but the question is about the source file, so a delivery of
        // right.txt does not count for left.txt.
        QTest::newRow("never recorded")
            << QList<JournalEntry>{Entry(JournalOutcome::Proven, "KITCHEN_", right)} << -1;
        QTest::newRow("refused after its delivery")
            << QList<JournalEntry>{Entry(JournalOutcome::Proven, "KITCHEN_", left),
                                   Entry(JournalOutcome::Refused, "KITCHEN_", left)}
            << int(JournalOutcome::Refused);
        // The last entry of all is a refusal, but of the right cut list. For the left one the
        // newest is the proven delivery, which also overrides its own earlier refusal.
        QTest::newRow("delivered after a refusal, another file after it")
            << QList<JournalEntry>{Entry(JournalOutcome::Refused, "KITCHEN_", left),
                                   Entry(JournalOutcome::Proven, "KITCHEN_", left),
                                   Entry(JournalOutcome::Refused, "KITCHEN_", right)}
            << int(JournalOutcome::Proven);
        JournalEntry otherController = Entry(JournalOutcome::Refused, "KITCHEN_", left);
        otherController.controller = {QStringLiteral("127.0.0.2"), 5000, "S2"};
        QTest::newRow("refused on another controller")
            << QList<JournalEntry>{Entry(JournalOutcome::SourceKept, "KITCHEN_", left),
                                   otherController}
            << int(JournalOutcome::SourceKept);
    }
    void lastOfSourceIsItsNewestEntryOnThisController() {
        QFETCH(QList<JournalEntry>, entries);
        QFETCH(int, last);
        QTemporaryDir folder;
        LocalJournalStore store(folder.path());
        QVERIFY(!store.Open());
        for (const JournalEntry& entry : entries)
            store.Append({{entry, {}}});
        const auto found =
            store.LastOfSource(Controller, QStringLiteral("/cuts/kitchen_cabinet_left.txt"), {});
        QCOMPARE(found ? int(found->outcome) : -1, last);
    }

    void bodiesAreKeptOnceAndLetGoOldestFirst() {
        QTemporaryDir folder;
        LocalJournalStore store(folder.path());
        QVERIFY(!store.Open());
        // The hash of the body, as hex text, is the key under which Body finds it again. It is
        // worked out here from the bytes passed in, so entry and body belong together.
        const auto record = [&](const QByteArray& body, const QString& source) {
            JournalEntry entry = Entry(JournalOutcome::Attempt, "CUT", source);
            entry.sha256 = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
            entry.bytes = body.size();
            store.Append({{entry, body}});
            return entry.sha256;
        };
        const QByteArray first = "600 400 2\r\n\xD1\xF2\xEE\xEB\r\n";
        const QByteArray firstKey = record(first, QStringLiteral("/cuts/a.txt"));
        record(first, QStringLiteral("/cuts/a.txt")); // sent again: kept once
        QCOMPARE(store.Body(firstKey), first);

        // A bound of 1 MB holds two bodies of 400 KB: the least recently sent goes.
        store.SetKeeping({.days = 365, .bytes = 1024 * 1024});
        // Two such bodies take 800 KB and fit in the 1024 KB with the few bytes of the first one;
        // a third makes 1200 KB and forces one out.
        const QByteArray b(400 * 1024, 'b');
        const QByteArray c(400 * 1024, 'c');
        const QByteArray bKey = record(b, QStringLiteral("/cuts/b.txt"));
        const QByteArray cKey = record(c, QStringLiteral("/cuts/c.txt"));
        // Without this second sending the first body would be the oldest and would go before b. It
        // moves the order to b, c, first, d, so that letting go of b alone brings the total under
        // the bound.
        record(first, QStringLiteral("/cuts/a.txt")); // the first is sent again: now the newest
        const QByteArray d(400 * 1024, 'd');
        const QByteArray dKey = record(d, QStringLiteral("/cuts/d.txt"));
        QVERIFY(!store.Body(bKey));
        QCOMPARE(store.Body(cKey), c);
        QCOMPARE(store.Body(firstKey), first);
        QCOMPARE(store.Body(dKey), d);

        // Keeping one day lets go of a body last sent long ago.
        JournalEntry old = Entry(JournalOutcome::Attempt, "OLD", QStringLiteral("/cuts/old.txt"),
                                 QDateTime::currentDateTime().addDays(-3));
        // The entry is appended now but dated three days back, so the age of a body has to come
        // from the time in its entry and not from the moment it was stored.
        const QByteArray oldBody = "1 2 3\r\n";
        old.sha256 = QCryptographicHash::hash(oldBody, QCryptographicHash::Sha256).toHex();
        store.Append({{old, oldBody}});
        store.SetKeeping({.days = 1, .bytes = 1024 * 1024});
        // Nothing is appended between the new setting and this check, so SetKeeping itself must
        // apply the shorter limit. The body of d was sent moments ago and stays.
        QVERIFY(!store.Body(old.sha256));
        QCOMPARE(store.Body(dKey), d);
        QCOMPARE(store.Keeping().days, 1);
    }

    void monthlyFilesAreTakenInOnceInTheirOrder() {
        QTemporaryDir folder;
        const QDateTime november(QDate(2026, 11, 20), QTime(8, 0));
        const QDateTime december(QDate(2026, 12, 1), QTime(8, 0));
        // The first 30 bytes of a good line, without its line feed: the start of an entry that was
        // never finished.
        const QByteArray torn = JournalLine(Entry(JournalOutcome::Sent, "TORN", {})).left(30);
        // December is written to disk before November, so the order in which the files were made
        // cannot give the right result. Its two good entries carry the same time, so their order
        // must come from their places in the file.
        WriteFile(folder.filePath(QStringLiteral("journal-2026-12.jsonl")),
                  JournalLine(Entry(JournalOutcome::Proven, "B", QStringLiteral("/b"), december)) +
                      torn + '\n' +
                      JournalLine(Entry(JournalOutcome::CardFileDeleted, "B", {}, december)));
        WriteFile(folder.filePath(QStringLiteral("journal-2026-11.jsonl")),
                  JournalLine(Entry(JournalOutcome::Sent, "A", QStringLiteral("/a"), november)) +
                      torn); // a power cut in the middle of the last line

        LocalJournalStore store(folder.path());
        QVERIFY(!store.Open());
        // One entry from November and two from December; the torn line in each file adds nothing
        // to the count.
        QCOMPARE(store.ImportedEntries(), 3);
        QList<Bytes> cards;
        for (const JournalEntry& entry : Entries(store))
            cards.append(entry.cardName + ' ' + OutcomeName(entry.outcome).toLatin1());
        QCOMPARE(cards, (QList<Bytes>{"A sent", "B proven", "B card-file-deleted"}));
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("journal-2026-11.jsonl.imported"))));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("journal-2026-11.jsonl"))));

        // A file put back (or one that could not be renamed) is not taken in twice.
        QVERIFY(QFile::copy(folder.filePath(QStringLiteral("journal-2026-11.jsonl.imported")),
                            folder.filePath(QStringLiteral("journal-2026-11.jsonl"))));
        // A second store on the same folder meets a monthly file under its old name whose contents
        // are already in the journal. It must take in 0 entries and leave the total at 3, so the
        // name alone cannot decide what is new.
        LocalJournalStore again(folder.path());
        QVERIFY(!again.Open());
        QCOMPARE(again.ImportedEntries(), 0);
        QCOMPARE(Entries(again).size(), 3);
    }

#ifndef _WIN32
    // 200 MB without a line end, then one entry: the entry is taken in, and
    // the damage is read past without being held.
    void aMonthlyFileWithoutLineEndsCostsNoMemory() {
        QTemporaryDir folder;
        {
            // The inner block closes the file, and so writes out what is buffered, before the
            // store reads it.
            QFile file(folder.filePath(QStringLiteral("journal-2026-10.jsonl")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block(1 << 20, 'x');
            for (int i = 0; i < 200; ++i)
                QCOMPARE(file.write(block), block.size());
            // The leading line feed ends the 200 MiB of damage. Without it the entry would be the
            // tail of that one huge line and would be lost with it.
            file.write("\n" +
                       JournalLine(Entry(JournalOutcome::Sent, "AFTER", QStringLiteral("/a"))));
        }
        // Taken after the file is written and before the store exists, so the difference is what
        // opening and importing cost. The limit is 16 MiB against 200 MiB of damage;
        // AddressSanitizer holds on to freed memory and gets 64 MiB.
        const qint64 before = ResidentKiB();
        LocalJournalStore store(folder.path());
        QVERIFY(!store.Open());
        QVERIFY2(ResidentKiB() - before < (UnderAddressSanitizer ? 64 : 16) * 1024,
                 qPrintable(QString::number(ResidentKiB() - before)));
        QCOMPARE(store.ImportedEntries(), 1);
        QCOMPARE(Entries(store).first().cardName, Bytes("AFTER"));
    }
#endif

    void aDamagedJournalIsKeptAsideAndANewOneBegun() {
        QTemporaryDir folder;
        // An SQLite database starts with a fixed header text, which 8192 equal bytes do not have.
        const QByteArray damage(8192, '\x5A');
        WriteFile(JournalPath(folder), damage);
        LocalJournalStore store(folder.path());
        const auto fault = store.Open();
        // Here a fault does not mean that the store is closed: it tells of the damage, while
        // IsOpen below shows that a new journal is already in use.
        QVERIFY(fault);
        QCOMPARE(fault->kind, JournalFaultKind::Damaged);
        QVERIFY(store.IsOpen());
        QVERIFY2(fault->keptAs.contains(QStringLiteral("journal.db.damaged-")),
                 qPrintable(fault->keptAs));
        QFile kept(fault->keptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The damaged file must survive byte for byte, so that whatever can still be read from it
        // is not lost.
        QCOMPARE(kept.readAll(), damage);
        store.Append({{Entry(JournalOutcome::Sent, "NEW", QStringLiteral("/n")), {}}});
        QCOMPARE(Entries(store).size(), 1);
    }

    // Each row: how the journal is made unusable; the fault it is told as.
    void aJournalThatCannotBeUsedIsToldOnceAndTransfersGoOn_data() {
        // The text in "how" is matched word for word in the test below, so a new row needs a
        // branch there as well.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("kind");
        QTest::newRow("a file where its folder should be")
            << "folder is a file" << int(JournalFaultKind::Unwritable);
#ifndef _WIN32
        QTest::newRow("a pipe where the journal should be")
            << "fifo" << int(JournalFaultKind::NotAFile);
        QTest::newRow("read-only") << "immutable" << int(JournalFaultKind::Unwritable);
#endif
        QTest::newRow("a folder where the journal should be")
            << "folder" << int(JournalFaultKind::NotAFile);
        QTest::newRow("locked by another program") << "locked" << int(JournalFaultKind::Locked);
        QTest::newRow("of a newer Katrel") << "newer" << int(JournalFaultKind::Newer);
    }
    void aJournalThatCannotBeUsedIsToldOnceAndTransfersGoOn() {
        QFETCH(QString, how);
        QFETCH(int, kind);
        QTemporaryDir scratch;
        QString folder = scratch.path();
        const QString path = JournalPath(scratch);
        // The holder keeps its lock across the whole middle of the test. Both it and the immutable
        // flag are declared after scratch and so are destroyed before it, which lets the folder be
        // removed at the end.
        std::unique_ptr<SqliteDatabase> holder;
#ifndef _WIN32
        std::unique_ptr<ImmutableWhileHeld> immutable;
#endif
        if (how == "folder is a file") {
            folder = scratch.filePath(QStringLiteral("journal"));
            // The journal is given this file as its folder. Nothing is made at path itself in this
            // row, so there are no bytes to compare later.
            WriteFile(folder, "not a folder");
        } else if (how == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (how == "newer") {
            {
                LocalJournalStore made(folder);
                QVERIFY(!made.Open());
            }
            // The journal is made and closed first, so that everything but the version number is
            // genuine. The temporary connection closes at the end of this statement.
            SqliteDatabase(path).Execute("UPDATE schema_version SET version = 99");
        } else if (how == "locked" || how == "immutable") {
            {
                LocalJournalStore made(folder);
                QVERIFY(!made.Open());
                // This entry is in the journal before the lock is taken; further down it shows
                // that reading still works while writing does not.
                if (how == "locked")
                    made.Append(
                        {{Entry(JournalOutcome::Proven, "EARLIER", QStringLiteral("/e")), {}}});
            }
            if (how == "locked") {
                holder = std::make_unique<SqliteDatabase>(path);
                // SQLite lets one connection write at a time, so this open transaction turns the
                // journal's writes away until the ROLLBACK below.
                holder->Execute("BEGIN EXCLUSIVE");
            }
#ifndef _WIN32
            else {
                immutable = std::make_unique<ImmutableWhileHeld>(path);
                if (!immutable->Set())
                    QSKIP("this file system keeps no immutable flag");
            }
        } else if (how == "fifo") {
            // Opening a pipe to read normally blocks until someone opens it to write. Nobody does
            // here, so the kind of file has to be found out without such an open.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        }
        // Only a regular file is read: on the pipe this would block, and a folder has no bytes. In
        // those rows the array stays empty and the comparison further down is skipped.
        const QByteArray before = QFileInfo(path).isFile() ? [&] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }()
                                                           : QByteArray();

        const auto started = std::chrono::steady_clock::now();
        // The constructor is inside the measured time, since opening the journal may be what
        // blocks.
        DeliveryJournal journal(folder, QStringLiteral("test"), 0ms);
        JournalEntry left = Entry(JournalOutcome::Attempt, "KITCHEN_", QStringLiteral("/cuts/l"));
        // The attempt is a handle that must work although the entry may exist in memory alone, so
        // that Complete can still find it.
        const JournalAttempt attempt = journal.Record(left);
        journal.Complete(attempt, JournalOutcome::Proven, QStringLiteral("acknowledged"));
        journal.Record(Entry(JournalOutcome::Refused, "OTHER", QStringLiteral("/cuts/o")));
        const QString kept = scratch.filePath(QStringLiteral("kept.txt"));
        // Recorded with native separators and asked for below with forward slashes. On Windows the
        // two texts differ, and both must lead to the same source.
        journal.Record(Entry(JournalOutcome::Refused, "KEPT", QDir::toNativeSeparators(kept)));
        journal.Refresh();
        // Bounded: the wait for a lock, never a hang.
        QVERIFY(std::chrono::steady_clock::now() - started < 20s);

        // Several calls above met the same trouble, yet there is one fault to take, and taking it
        // clears it.
        const auto fault = journal.TakeFault();
        QVERIFY(fault);
        QCOMPARE(int(fault->kind), kind);
        QVERIFY2(fault->path.startsWith(QDir::toNativeSeparators(scratch.path())),
                 qPrintable(fault->path));
        QVERIFY(!journal.TakeFault()); // once
        // Remembered meanwhile: the rule still knows what went where.
        const auto standing = journal.Standing(Controller, "KITCHEN_");
        QVERIFY(standing);
        // Recorded as an attempt and now proven: Complete has changed the entry held in memory.
        QCOMPARE(standing->outcome, JournalOutcome::Proven);
        QCOMPARE(standing->source, QStringLiteral("/cuts/l"));
        const auto lastOfKept = journal.LastOfSource(Controller, kept);
        QVERIFY(lastOfKept);
        QCOMPARE(lastOfKept->outcome, JournalOutcome::Refused);
        if (!before.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before); // left as it was
        }

        if (how == "locked") {
            // Held for writing, the journal still answers the rule with what it had.
            const auto earlier = journal.Standing(Controller, "EARLIER");
            QVERIFY(earlier);
            QCOMPARE(earlier->source, QStringLiteral("/e"));
            // Released: what was kept in memory goes to the journal, in its order.
            holder->Execute("ROLLBACK");
            holder.reset();
            journal.Refresh();
            LocalJournalStore store(folder);
            QVERIFY(!store.Open());
            QStringList outcomes;
            // Four entries and not five: the attempt and its completion arrive as one proven
            // entry. EARLIER comes first because it was committed before the lock.
            for (const JournalEntry& entry : Entries(store))
                outcomes.append(OutcomeName(entry.outcome) + ' ' + entry.cardName);
            QCOMPARE(outcomes, (QStringList{"proven EARLIER", "proven KITCHEN_", "refused OTHER",
                                            "refused KEPT"}));
            // And read back from there.
            QCOMPARE(journal.LastOfSource(Controller, kept)->sequence, 4);
        }
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Without the variable the text is empty and splits into one part, so the tests run. The check
    // must come before them, or each writer would run the whole suite and start writers of its
    // own.
    const QStringList writer = qEnvironmentVariable(WriterVariable).split(QLatin1Char('|'));
    if (writer.size() == 3)
        return RecordAsProgram(writer[0], writer[1], writer[2].toInt());
    JournalStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_journal_store.moc"
