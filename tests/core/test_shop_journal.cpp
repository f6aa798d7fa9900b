// The shop's delivery journal on a PostgreSQL server of the test's own: its schema made once
// however many programs meet a new database, a newer one left alone; a PC's entries taken in
// their order and once however often they are sent; readings that give what the PC's own
// journal gives, card names and bodies byte for byte; the setting's password refused and never
// shown; two PCs' journals that share what stands on a card and go on through a server away;
// and the lease on a controller, held by one program of the shop at a time and freed with its
// holder's session.
#include "journal/local_journal_store.h"
#include "journal/postgres_connection.h"
#include "journal/shop_database.h"
#include "journal/shop_journal_store.h"
#include "journal/shop_lease.h"
#include "transfer/delivery_journal.h"
#include "transfer/journal_entries.h"

#include "support/postgres_server.h"
#include "support/unanswered_port.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const JournalController Controller{QStringLiteral("127.0.0.1"), 5000, "S1"};
// The same controller by its serial number, reached at another address.
const JournalController SameBySerial{QStringLiteral("10.0.0.7"), 5000, "S1"};
const JournalController OtherController{QStringLiteral("127.0.0.1"), 5001, "S2"};

// Windows-1251 card names: the upper half of the bytes is where they differ from ASCII.
const Bytes CyrillicCard("\xCF\xC8\xCB\xC0-1");        // ПИЛА-1
const Bytes HighBytesCard("\x80\x9F\xA0\xE0\xFE\xFF"); // the edges of the upper half

QDateTime At(int64_t msecs, int offset) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, offset);
}

QByteArray Sha256(const QByteArray& body) {
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

JournalEntry Entry(JournalOutcome outcome, const Bytes& card, const QString& source,
                   const QByteArray& body = {}, const JournalController& controller = Controller) {
    JournalEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.pc = QStringLiteral("PC-A");
    entry.program = QStringLiteral("katrel-cli");
    entry.controller = controller;
    entry.source = source;
    entry.cardName = card;
    entry.bytes = body.size();
    entry.sha256 = Sha256(body);
    entry.outcome = outcome;
    return entry;
}

// Every field, the bytes in hex: two entries compare as their descriptions do.
QString Described(const JournalEntry& entry) {
    const auto time = [](const QDateTime& t) {
        return t.isValid()
                   ? QStringLiteral("%1@%2").arg(t.toMSecsSinceEpoch()).arg(t.offsetFromUtc())
                   : QStringLiteral("-");
    };
    return QStringList{QString::number(entry.sequence),
                       time(entry.time),
                       entry.pc,
                       entry.program,
                       entry.controller.host,
                       QString::number(entry.controller.port),
                       QString::fromLatin1(entry.controller.serial.toHex()),
                       entry.source,
                       QString::fromLatin1(entry.cardName.toHex()),
                       QString::number(entry.bytes),
                       QString::fromLatin1(entry.sha256),
                       time(entry.sourceModified),
                       OutcomeName(entry.outcome),
                       entry.detail}
        .join(QLatin1Char('|'));
}

QString Described(const std::optional<JournalEntry>& entry) {
    return entry ? Described(*entry) : QStringLiteral("none");
}

QStringList Readings(JournalStore& store, const JournalQuery& query) {
    QStringList read;
    store.Read(query, [&](const JournalEntry& entry) { read << Described(entry); });
    return read;
}

// Entries of the shop's database in its order, each as origin/number-there.
QStringList ShopOrder(const PostgresServer& server, const QString& database) {
    return server
        .Psql(database, QStringLiteral("SELECT string_agg(origin || '/' || origin_seq, ','"
                                       " ORDER BY seq) FROM entries"))
        .split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QStringList LocalOrder(LocalJournalStore& local) {
    QStringList order;
    const QString origin = local.Origin();
    local.Read({}, [&](const JournalEntry& entry) {
        order << origin + QLatin1Char('/') + QString::number(entry.sequence);
    });
    return order;
}

void OpenLocal(LocalJournalStore& local) {
    const auto fault = local.Open();
    QVERIFY2(!fault, fault ? qPrintable(fault->reason) : "");
}

// The entries the readings are compared on: deliveries of card names in both halves of the
// bytes, to two controllers (one by its serial at two addresses), from two PCs, a card file
// deleted after a delivery, an attempt completed, at times a day apart with two offsets.
void RecordReadingEntries(LocalJournalStore& local, int64_t dayMs, int64_t firstMs) {
    const QByteArray crlfBody("N1 \xCF\xC8\xCB\xC0\r\nN2 ;\xFF\r\n");
    const QByteArray highBody = [] {
        QByteArray bytes;
        for (int b = 0x80; b <= 0xFF; ++b)
            bytes.append(char(b));
        return bytes;
    }();
    QList<EntryToStore> entries;
    const auto add = [&](JournalEntry entry, int day, int offset, const QByteArray& body) {
        entry.time = At(firstMs + day * dayMs, offset);
        entry.sourceModified = day % 2 ? QDateTime() : At(firstMs + day * dayMs - 1000, offset);
        entries.append({entry, body});
    };
    add(Entry(JournalOutcome::Proven, CyrillicCard, QStringLiteral("/cuts/a.txt"), crlfBody), 0,
        3 * 3600, crlfBody);
    add(Entry(JournalOutcome::Sent, HighBytesCard, QStringLiteral("/cuts/b.txt"), highBody), 1, 0,
        highBody);
    add(Entry(JournalOutcome::Sent, HighBytesCard, QStringLiteral("/cuts/empty.txt"), {}), 2,
        3 * 3600, {});
    JournalEntry elsewhere =
        Entry(JournalOutcome::Proven, CyrillicCard, QStringLiteral("/cuts/a.txt"), crlfBody);
    elsewhere.pc = QStringLiteral("PC-B");
    elsewhere.controller = SameBySerial;
    add(elsewhere, 3, -5 * 3600, crlfBody);
    JournalEntry deleted = Entry(JournalOutcome::CardFileDeleted, HighBytesCard, {});
    deleted.bytes = 0;
    deleted.sha256.clear();
    deleted.detail = QStringLiteral("one");
    add(deleted, 4, 0, {});
    add(Entry(JournalOutcome::Refused, CyrillicCard, QStringLiteral("/cuts/c.txt"), crlfBody), 5, 0,
        {});
    add(Entry(JournalOutcome::Attempt, "PLAIN", QStringLiteral("/cuts/b.txt"), highBody,
              OtherController),
        6, 3 * 3600, highBody);
    JournalEntry older = Entry(JournalOutcome::Sent, "PLAIN", QStringLiteral("/cuts/a.txt"));
    older.pc.clear(); // an entry of the journal's first form names no PC
    add(older, 7, 0, {});
    const QList<int64_t> numbers =
        local.Append(entries, Durability::OutlivesProgram, ShopQueue::Queue);
    local.Complete(numbers[6], JournalOutcome::Failed, QStringLiteral("link-lost"),
                   Durability::OutlivesProgram, ShopQueue::Queue);
}

// What `work` writes to the program's stderr, where katrel-cli tells the operator its faults.
QByteArray StderrOf(const std::function<void()>& work) {
    QTemporaryFile captured;
    if (!captured.open())
        return "no file to capture stderr in";
    std::fflush(stderr);
    const int kept = ::dup(2);
    ::dup2(captured.handle(), 2);
    work();
    std::fflush(stderr);
    ::dup2(kept, 2);
    ::close(kept);
    captured.seek(0);
    return captured.readAll();
}

} // namespace

class ShopJournalTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<PostgresServer> server_;
    QString database_;   // the case's own
    QString connection_; // to it, without a password

    ShopDatabase Shop() const { return ShopDatabase(connection_); }
    // The server is up again for the next case, whatever this one did to it.
    void EnsureServerUp() {
        if (server_->Psql(QStringLiteral("postgres"), QStringLiteral("SELECT 1")) != "1")
            QVERIFY2(server_->Start(), qPrintable(server_->Failure()));
    }
    QString Psql(const QString& sql) const { return server_->Psql(database_, sql); }
    // The backend of the session that holds the lease on `controller`.
    QString LeaseBackend(const QString& controller) const {
        return Psql(QStringLiteral("SELECT backend FROM controller_leases WHERE controller = '%1'")
                        .arg(controller));
    }

  private slots:
    void initTestCase() {
        server_ = std::make_unique<PostgresServer>();
        QVERIFY2(server_->Failure().isEmpty(), qPrintable(server_->Failure()));
        qputenv("PGPASSFILE", server_->PgpassFile().toLocal8Bit());
    }

    void init() {
        EnsureServerUp();
        database_ = server_->NewDatabase();
        QVERIFY2(!database_.isEmpty(), qPrintable(server_->Failure()));
        connection_ = server_->ConnectionFor(database_);
    }

    void cleanup() { EnsureServerUp(); }

    void openMakesTheSchemaOnce() {
        // Programs of several PCs meet a new database at once: one makes the schema, the
        // others wait for it and find it made.
        constexpr int Programs = 4;
        std::vector<std::future<std::optional<JournalFault>>> opened;
        std::promise<void> go;
        std::shared_future<void> start = go.get_future().share();
        for (int i = 0; i < Programs; ++i)
            opened.push_back(std::async(std::launch::async, [this, start] {
                ShopJournalStore store(Shop());
                start.wait();
                return store.Open();
            }));
        go.set_value();
        for (auto& open : opened) {
            const auto fault = open.get();
            QVERIFY2(!fault, fault ? qPrintable(fault->reason) : "");
        }
        QCOMPARE(Psql(QStringLiteral("SELECT string_agg(version::text, ',') FROM schema_version")),
                 QStringLiteral("1"));
        QCOMPARE(Psql(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE"
                                     " table_schema = 'public' AND table_name IN ('entries',"
                                     " 'bodies', 'settings', 'controller_leases')")),
                 QStringLiteral("4"));
        // Meeting the schema made is no news for the operator's terminal.
        ShopJournalStore again(Shop());
        QCOMPARE(StderrOf([&] { QVERIFY(!again.Open()); }), QByteArray());
        QVERIFY(again.IsOpen());
        QCOMPARE(again.Version(), 0);
    }

    void newerSchemaIsLeftAsItIs() {
        ShopJournalStore store(Shop());
        QVERIFY(!store.Open());
        store.Take(QStringLiteral("origin-a"), {{.id = 1,
                                                 .completes = false,
                                                 .entry =
                                                     [] {
                                                         JournalEntry entry =
                                                             Entry(JournalOutcome::Sent, "CARD",
                                                                   "/cuts/a.txt");
                                                         entry.sequence = 1;
                                                         return entry;
                                                     }(),
                                                 .body = {}}});
        // A newer Katrel of another PC migrated it on to a schema this one does not know.
        Psql(QStringLiteral("UPDATE schema_version SET version = 2;"
                            " ALTER TABLE entries ADD COLUMN newer text"));
        const QString before = Psql(QStringLiteral("SELECT (SELECT count(*) FROM entries) || '/' ||"
                                                   " (SELECT count(*) FROM information_schema."
                                                   "columns WHERE table_schema = 'public')"));

        ShopJournalStore older(Shop());
        const auto fault = older.Open();
        QVERIFY(fault);
        QCOMPARE(fault->kind, JournalFaultKind::ShopNewer);
        QCOMPARE(fault->path, Shop().Name());
        QCOMPARE(Psql(QStringLiteral("SELECT string_agg(version::text, ',') FROM schema_version")),
                 QStringLiteral("2"));
        QCOMPARE(Psql(QStringLiteral("SELECT (SELECT count(*) FROM entries) || '/' ||"
                                     " (SELECT count(*) FROM information_schema.columns"
                                     " WHERE table_schema = 'public')")),
                 before);
    }

    void takeKeepsTheOrderAndEachEntryOnce() {
        QTemporaryDir folderA, folderB;
        LocalJournalStore pcA(folderA.path()), pcB(folderB.path());
        OpenLocal(pcA);
        OpenLocal(pcB);
        QVERIFY(pcA.Origin() != pcB.Origin());
        ShopJournalStore shop(Shop());
        QVERIFY(!shop.Open());

        QList<EntryToStore> recorded;
        for (int i = 0; i < 6; ++i)
            recorded.append({Entry(JournalOutcome::Sent, "CARD" + Bytes::number(i % 2),
                                   QStringLiteral("/cuts/%1.txt").arg(i)),
                             {}});
        const QList<int64_t> numbers =
            pcA.Append(recorded, Durability::OutlivesProgram, ShopQueue::Queue);
        pcB.Append({recorded.first()}, Durability::OutlivesProgram, ShopQueue::Queue);
        const QList<ShopOutboxItem> firstThree = pcA.ShopOutbox(3);
        QCOMPARE(firstThree.size(), 3);
        shop.Take(pcA.Origin(), firstThree);
        // The program ended after the shop's commit and before the outbox knew: its next
        // program sends the same changes again, with the ones after them.
        shop.Take(pcB.Origin(), pcB.ShopOutbox(10));
        const QList<ShopOutboxItem> all = pcA.ShopOutbox(10);
        QCOMPARE(all.size(), 6);
        shop.Take(pcA.Origin(), all);
        shop.Take(pcA.Origin(), all);
        pcA.ShopTook(all.last().id);
        QVERIFY(pcA.ShopOutbox(10).isEmpty());

        QCOMPARE(Psql(QStringLiteral("SELECT count(*) || '/' || count(DISTINCT (origin,"
                                     " origin_seq)) FROM entries")),
                 QStringLiteral("7/7"));
        QStringList expected = LocalOrder(pcA).mid(0, 3);
        expected << LocalOrder(pcB) << LocalOrder(pcA).mid(3);
        QCOMPARE(ShopOrder(*server_, database_), expected);

        // An attempt's outcome reaches the shop's entry, and counts as a change there.
        const int64_t versionBefore = shop.Version();
        pcA.Complete(numbers[4], JournalOutcome::Proven, QStringLiteral("listing"),
                     Durability::OutlivesProgram, ShopQueue::Queue);
        const QList<ShopOutboxItem> completion = pcA.ShopOutbox(10);
        QCOMPARE(completion.size(), 1);
        QVERIFY(completion.first().completes);
        shop.Take(pcA.Origin(), completion);
        shop.Take(pcA.Origin(), completion);
        QVERIFY(shop.Version() > versionBefore);
        QCOMPARE(Psql(QStringLiteral("SELECT outcome || '/' || detail FROM entries"
                                     " WHERE origin = '%1' AND origin_seq = %2")
                          .arg(pcA.Origin())
                          .arg(numbers[4])),
                 QStringLiteral("proven/listing"));
        QCOMPARE(Psql(QStringLiteral("SELECT count(*) FROM entries")), QStringLiteral("7"));
    }

    void readingsGiveWhatThePcsJournalGives_data() {
        QTest::addColumn<int>("reading");
        QTest::newRow("all, in order") << 0;
        QTest::newRow("newest first") << 1;
        QTest::newRow("since a day") << 2;
        QTest::newRow("one card name, upper half") << 3;
        QTest::newRow("one card name, Cyrillic") << 4;
        QTest::newRow("before and after a number") << 5;
        QTest::newRow("newest first, at most two") << 6;
        QTest::newRow("matching a file name, at most two") << 7;
        QTest::newRow("newest first before a number, at most one") << 8;
    }

    void readingsGiveWhatThePcsJournalGives() {
        QFETCH(int, reading);
        constexpr int64_t DayMs = 24 * 3600 * 1000;
        const int64_t firstMs = QDateTime::currentMSecsSinceEpoch() - 10 * DayMs;
        QTemporaryDir folder;
        LocalJournalStore local(folder.path());
        OpenLocal(local);
        RecordReadingEntries(local, DayMs, firstMs);
        ShopJournalStore shop(Shop());
        QVERIFY(!shop.Open());
        // One PC on a new shop: the shop numbers its entries as the PC did.
        shop.Take(local.Origin(), local.ShopOutbox(100));

        JournalQuery query;
        switch (reading) {
        case 1:
            query.newestFirst = true;
            break;
        case 2:
            query.since = At(firstMs + 3 * DayMs, 0);
            break;
        case 3:
            query.cardName = HighBytesCard;
            break;
        case 4:
            query.cardName = CyrillicCard;
            break;
        case 5:
            query.before = 7;
            query.after = 2;
            break;
        case 6:
            query.newestFirst = true;
            query.limit = 2;
            break;
        case 7:
            query.limit = 2;
            query.matches = [](const JournalEntry& e) { return e.source.endsWith("a.txt"); };
            break;
        case 8:
            query.before = 6;
            query.newestFirst = true;
            query.limit = 1;
            break;
        }
        const QStringList fromLocal = Readings(local, query);
        QVERIFY(!fromLocal.isEmpty());
        QCOMPARE(Readings(shop, query), fromLocal);
    }

    void singleReadingsGiveWhatThePcsJournalGives() {
        QTemporaryDir folder;
        LocalJournalStore local(folder.path());
        OpenLocal(local);
        constexpr int64_t DayMs = 24 * 3600 * 1000;
        RecordReadingEntries(local, DayMs, QDateTime::currentMSecsSinceEpoch() - 10 * DayMs);
        ShopJournalStore shop(Shop());
        QVERIFY(!shop.Open());
        shop.Take(local.Origin(), local.ShopOutbox(100));

        for (const JournalController& controller : {Controller, SameBySerial, OtherController})
            for (const Bytes& card : {CyrillicCard, HighBytesCard, Bytes("PLAIN"), Bytes("NONE")})
                QCOMPARE(Described(shop.Standing(controller, card)),
                         Described(local.Standing(controller, card)));
        for (const QString& pc : {QStringLiteral("PC-A"), QStringLiteral("PC-B"), QString()})
            for (const QString& source :
                 {QStringLiteral("/cuts/a.txt"), QStringLiteral("/cuts/b.txt"),
                  QStringLiteral("/cuts/none.txt")})
                for (const JournalController& controller : {Controller, OtherController})
                    QCOMPARE(Described(shop.LastOfSource(controller, source, pc)),
                             Described(local.LastOfSource(controller, source, pc)));
        QVERIFY(shop.Standing(Controller, CyrillicCard));
        QVERIFY(!shop.Standing(Controller, HighBytesCard)); // its card file deleted since

        int bodies = 0;
        local.Read({}, [&](const JournalEntry& entry) {
            QCOMPARE(Described(shop.Entry(entry.sequence)), Described(entry));
            if (entry.sha256.isEmpty())
                return;
            const auto kept = local.Body(entry.sha256);
            QVERIFY(kept);
            QCOMPARE(shop.Body(entry.sha256), kept);
            QCOMPARE(Sha256(*shop.Body(entry.sha256)), entry.sha256);
            ++bodies;
        });
        QCOMPARE(bodies, 7);
        QCOMPARE(shop.Body(Sha256({})), QByteArray()); // the empty body is kept, empty
        QVERIFY(!shop.Entry(100));
        QVERIFY(!shop.Body(Sha256("never sent")));
    }

    void readingsGoOnPastAPage_data() {
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("oldest first, all") << false << qint64(-1);
        QTest::newRow("newest first, all") << true << qint64(-1);
        QTest::newRow("oldest first, past a page") << false << qint64(2100);
        QTest::newRow("newest first, past a page") << true << qint64(2100);
    }

    void readingsGoOnPastAPage() {
        // The shop's history is read a page at a time; a reading that skips entries (a file
        // name) goes on over the page's edge as one reading of the PC's journal does.
        QFETCH(bool, newestFirst);
        QFETCH(qint64, limit);
        QTemporaryDir folder;
        LocalJournalStore local(folder.path());
        OpenLocal(local);
        QList<EntryToStore> entries;
        for (int i = 0; i < 4500; ++i)
            entries.append({Entry(JournalOutcome::Sent, "CARD" + Bytes::number(i % 7),
                                  QStringLiteral("/cuts/%1.txt").arg(i % 3)),
                            {}});
        local.Append(entries, Durability::OutlivesProgram, ShopQueue::Queue);
        ShopJournalStore shop(Shop());
        QVERIFY(!shop.Open());
        shop.Take(local.Origin(), local.ShopOutbox(5000));
        JournalQuery query;
        query.newestFirst = newestFirst;
        query.limit = limit;
        query.after = 5;
        query.matches = [](const JournalEntry& e) { return !e.source.endsWith("1.txt"); };
        const QStringList fromLocal = Readings(local, query);
        QCOMPARE(fromLocal.size(), limit < 0 ? 2997 : limit);
        QCOMPARE(Readings(shop, query), fromLocal);
    }

    void keepingDropsOldBodies_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QList<bool>>("kept"); // of the bodies sent 100, 20 and 1 days ago
        QTest::newRow("older than a month")
            << 30 << qint64(1 << 20) << QList<bool>{false, true, true};
        QTest::newRow("older than a week")
            << 7 << qint64(1 << 20) << QList<bool>{false, false, true};
        QTest::newRow("past the bytes, oldest first")
            << 365 << qint64(250) << QList<bool>{false, true, true};
        QTest::newRow("past the bytes, all but the newest")
            << 365 << qint64(150) << QList<bool>{false, false, true};
        QTest::newRow("within both") << 365 << qint64(1 << 20) << QList<bool>{true, true, true};
    }

    void keepingDropsOldBodies() {
        QFETCH(int, days);
        QFETCH(qint64, bytes);
        QFETCH(QList<bool>, kept);
        constexpr int64_t DayMs = 24 * 3600 * 1000;
        const int64_t now = QDateTime::currentMSecsSinceEpoch();
        QTemporaryDir folder;
        LocalJournalStore local(folder.path());
        OpenLocal(local);
        QList<QByteArray> bodies;
        QList<EntryToStore> entries;
        for (int ageDays : {100, 20, 1}) {
            const QByteArray body =
                QByteArray(100, char(0xE0 + ageDays % 16)) + QByteArray::number(ageDays);
            JournalEntry entry = Entry(JournalOutcome::Proven, "CARD", "/cuts/a.txt", body);
            entry.time = At(now - ageDays * DayMs, 0);
            bodies << body;
            entries.append({entry, body});
        }
        local.Append(entries, Durability::OutlivesProgram, ShopQueue::Queue);
        ShopJournalStore shop(Shop());
        QVERIFY(!shop.Open());
        shop.Take(local.Origin(), local.ShopOutbox(10));

        const BodyKeeping keeping{.days = days, .bytes = bytes};
        shop.SetKeeping(keeping);
        local.SetKeeping(keeping);
        QCOMPARE(shop.Keeping().days, days);
        QCOMPARE(shop.Keeping().bytes, bytes);
        for (int i = 0; i < bodies.size(); ++i) {
            QCOMPARE(shop.Body(Sha256(bodies[i])).has_value(), kept[i]);
            QCOMPARE(local.Body(Sha256(bodies[i])).has_value(), kept[i]);
        }
        // What is kept from now on stays within the bound too.
        QTemporaryDir laterFolder;
        LocalJournalStore later(laterFolder.path());
        OpenLocal(later);
        const QByteArray newest = QByteArray(100, 'N') + "0";
        later.Append({{Entry(JournalOutcome::Proven, "CARD", "/cuts/n.txt", newest), newest}},
                     Durability::OutlivesProgram, ShopQueue::Queue);
        shop.Take(later.Origin(), later.ShopOutbox(10));
        QVERIFY(shop.Body(Sha256(newest)));
        qint64 keptBytes = 0;
        for (const QByteArray& body : bodies + QList<QByteArray>{newest})
            keptBytes += shop.Body(Sha256(body)).value_or(QByteArray()).size();
        QVERIFY2(keptBytes <= bytes, qPrintable(QString::number(keptBytes)));
    }

    void settingWithAPasswordIsRefused_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("kind");
        const int holds = int(ShopSettingProblem::Kind::HoldsPassword);
        const int unreadable = int(ShopSettingProblem::Kind::Unreadable);
        QTest::newRow("keyword") << "host=127.0.0.1 dbname=shop user=katrel password=Sesame4711"
                                 << holds;
        QTest::newRow("keyword, quoted")
            << "host=127.0.0.1 password='Sesame4711' dbname=shop" << holds;
        QTest::newRow("address") << "postgresql://katrel:Sesame4711@127.0.0.1:5432/shop" << holds;
        QTest::newRow("address, short scheme")
            << "postgres://katrel:Sesame4711@127.0.0.1/shop" << holds;
        QTest::newRow("address, query")
            << "postgresql://127.0.0.1/shop?password=Sesame4711" << holds;
        // libpq quotes the address in its reasons: the password must not go with it.
        QTest::newRow("address, unreadable after the password")
            << "postgresql://katrel:Sesame4711@[::1/shop" << unreadable;
        QTest::newRow("address, bad character after the password")
            << "postgresql://katrel:Sesame4711@[::1]x/shop" << unreadable;
        QTest::newRow("address, unreadable, password in the query")
            << "postgresql://[::1/shop?password=Sesame4711" << unreadable;
        QTest::newRow("address, unknown option beside the password")
            << "postgresql://katrel:Sesame4711@127.0.0.1/shop?bogus=1" << unreadable;
        QTest::newRow("keyword, unreadable after the password")
            << "password=Sesame4711 host=127.0.0.1 dbname" << unreadable;
    }

    void settingWithAPasswordIsRefused() {
        QFETCH(QString, setting);
        QFETCH(int, kind);
        const QString password = QStringLiteral("Sesame4711");
        const ShopDatabase database(setting);
        QVERIFY(database.IsSet());
        QVERIFY(database.Problem());
        QCOMPARE(int(database.Problem()->kind), kind);
        QVERIFY2(!database.Problem()->reason.contains(password),
                 qPrintable(database.Problem()->reason));
        QVERIFY2(!database.Name().contains(password), qPrintable(database.Name()));
        for (const auto& [keyword, value] : database.Options())
            QVERIFY2(!value.contains(password.toLatin1()), keyword.constData());

        // Nothing is sent, and no fault a front end shows names it.
        ShopJournalStore store(database);
        const auto fault = store.Open();
        QVERIFY(fault);
        // A password named is told as such; one in a setting libpq cannot read, as that.
        QCOMPARE(fault->kind, database.Problem()->kind == ShopSettingProblem::Kind::HoldsPassword
                                  ? JournalFaultKind::ShopPasswordInSetting
                                  : JournalFaultKind::ShopRefused);
        QVERIFY(!store.IsOpen());
        for (const QString& text : {fault->path, fault->reason})
            QVERIFY2(!text.contains(password), qPrintable(text));
        ShopLease lease(database, QStringLiteral("PC-A"), QStringLiteral("katrel"));
        const LeaseTaking taking = lease.Take(QStringLiteral("127.0.0.1:5000"), 0ms);
        QCOMPARE(taking.outcome, LeaseTaking::Outcome::Away);
        QVERIFY(taking.fault);
        for (const QString& text : {taking.fault->path, taking.fault->reason})
            QVERIFY2(!text.contains(password), qPrintable(text));
        QVERIFY(!lease.OtherHolder(QStringLiteral("127.0.0.1:5000")));
    }

    void unreadableSettingIsToldWhy_data() {
        QTest::addColumn<QString>("setting");
        QTest::newRow("keyword without a value") << "host=127.0.0.1 dbname";
        QTest::newRow("unknown keyword") << "host=127.0.0.1 databse=shop";
        QTest::newRow("unterminated quote") << "host=127.0.0.1 dbname='shop";
        QTest::newRow("address without its bracket") << "postgresql://[::1/shop";
        QTest::newRow("address, unknown option") << "postgresql://127.0.0.1/shop?sslmod=require";
    }

    void unreadableSettingIsToldWhy() {
        QFETCH(QString, setting);
        const ShopDatabase database(setting);
        QVERIFY(database.IsSet());
        QVERIFY(database.Problem());
        QCOMPARE(database.Problem()->kind, ShopSettingProblem::Kind::Unreadable);
        QVERIFY(!database.Problem()->reason.isEmpty());
        QVERIFY(database.Options().isEmpty());
        ShopJournalStore store(database);
        const auto fault = store.Open();
        QVERIFY(fault);
        QCOMPARE(fault->kind, JournalFaultKind::ShopRefused);
        QCOMPARE(fault->reason, database.Problem()->reason);
    }

    void noSettingIsNoShop() {
        for (const QString& setting : {QString(), QStringLiteral("  ")}) {
            const ShopDatabase database(setting);
            QVERIFY(!database.IsSet());
            QVERIFY(!database.Problem());
        }
    }

    void boundsAreAddedWhereNotNamed_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("keyword");
        QTest::addColumn<QByteArray>("value");
        const QString base = QStringLiteral("host=127.0.0.1 dbname=shop user=katrel");
        QTest::newRow("none named") << base << QByteArray() << QByteArray();
        QTest::newRow("connect_timeout")
            << base + " connect_timeout=2" << QByteArray("connect_timeout") << QByteArray("2");
        QTest::newRow("keepalives off")
            << base + " keepalives=0" << QByteArray("keepalives") << QByteArray("0");
        QTest::newRow("keepalives_idle")
            << base + " keepalives_idle=60" << QByteArray("keepalives_idle") << QByteArray("60");
        QTest::newRow("keepalives_interval")
            << base + " keepalives_interval=9" << QByteArray("keepalives_interval")
            << QByteArray("9");
        QTest::newRow("keepalives_count")
            << base + " keepalives_count=1" << QByteArray("keepalives_count") << QByteArray("1");
        QTest::newRow("tcp_user_timeout")
            << base + " tcp_user_timeout=0" << QByteArray("tcp_user_timeout") << QByteArray("0");
        QTest::newRow("application_name") << base + " application_name=office"
                                          << QByteArray("application_name") << QByteArray("office");
        QTest::newRow("address query") << "postgresql://katrel@127.0.0.1/shop?connect_timeout=3"
                                       << QByteArray("connect_timeout") << QByteArray("3");
    }

    void boundsAreAddedWhereNotNamed() {
        QFETCH(QString, setting);
        QFETCH(QByteArray, keyword);
        QFETCH(QByteArray, value);
        const ShopDatabase database(setting);
        QVERIFY(!database.Problem());
        QMap<QByteArray, QList<QByteArray>> options;
        for (const auto& [name, given] : database.Options())
            options[name] << given;
        const QList<std::pair<QByteArray, QByteArray>> bounds{
            {"connect_timeout", "5"},      {"keepalives", "1"},       {"keepalives_idle", "5"},
            {"keepalives_interval", "2"},  {"keepalives_count", "3"}, {"tcp_user_timeout", "11000"},
            {"application_name", "katrel"}};
        for (const auto& [name, bound] : bounds)
            QCOMPARE(options.value(name), QList<QByteArray>{name == keyword ? value : bound});
        QCOMPARE(options.value("host"), QList<QByteArray>{"127.0.0.1"});
        QCOMPARE(options.value("dbname"), QList<QByteArray>{"shop"});
        QCOMPARE(database.Name(), QStringLiteral("shop @ 127.0.0.1 (katrel)"));
    }

    void connectsOverTls_data() {
        QTest::addColumn<QString>("tls");
        QTest::newRow("verify-full with the shop's CA") << "sslmode=verify-full sslrootcert=%1";
        QTest::newRow("require") << "sslmode=require";
        QTest::newRow("libpq's default") << "";
    }

    void connectsOverTls() {
        QFETCH(QString, tls);
        const ShopDatabase database(
            connection_ + QLatin1Char(' ') +
            (tls.contains("%1") ? tls.arg(server_->RootCertificate()) : tls));
        QVERIFY(!database.Problem());
        try {
            PostgresConnection connection(database.Options());
            QVERIFY(connection.Encrypted());
            QCOMPARE(connection.Run("SELECT current_user").Text(0, 0), QStringLiteral("katrel"));
        } catch (const PostgresError& error) {
            QFAIL(qPrintable(error.message));
        }
        ShopJournalStore store(database);
        QVERIFY(!store.Open());
    }

    void twoPcsShareWhatStandsOnACard() {
        QTemporaryDir folderA, folderB;
        DeliveryJournal pcA(folderA.path(), QStringLiteral("katrel"), 50ms, Shop());
        DeliveryJournal pcB(folderB.path(), QStringLiteral("katrel-cli"), 50ms, Shop());
        QVERIFY(!pcA.TakeShopChange());
        QVERIFY(!pcB.TakeShopChange());
        JournalEntry delivery = Entry(JournalOutcome::Proven, CyrillicCard,
                                      JournalSourcePath(folderA.filePath("a.txt")));
        const JournalAttempt recorded = pcA.Record(delivery);
        QCOMPARE(recorded.entry.pc, ThisPcName());

        const auto standing = pcB.Standing(Controller, CyrillicCard);
        QVERIFY(standing);
        QCOMPARE(standing->program, QStringLiteral("katrel"));
        QCOMPARE(standing->pc, ThisPcName());
        QCOMPARE(standing->source, delivery.source);
        QCOMPARE(pcB.ReadingStore().Path(), Shop().Name());
        QCOMPARE(StoredEntriesOf(folderB.path()), 0); // B recorded nothing of its own

        // Another PC (both here have this computer's name: its entry is given to the shop as
        // another PC's journal sends it) delivered a file of the same path to the same card.
        QTemporaryDir otherFolder;
        LocalJournalStore otherPc(otherFolder.path());
        OpenLocal(otherPc);
        JournalEntry fromOtherPc = Entry(JournalOutcome::Sent, CyrillicCard, delivery.source);
        fromOtherPc.pc = QStringLiteral("OTHER-PC");
        otherPc.Append({{fromOtherPc, {}}}, Durability::OutlivesProgram, ShopQueue::Queue);
        ShopJournalStore shop(Shop());
        QVERIFY(!shop.Open());
        shop.Take(otherPc.Origin(), otherPc.ShopOutbox(10));

        const auto nowStanding = pcB.Standing(Controller, CyrillicCard);
        QVERIFY(nowStanding);
        QCOMPARE(nowStanding->pc, QStringLiteral("OTHER-PC"));
        QVERIFY(!pcB.FromSource(*nowStanding, delivery.source));
        // This PC's file of that path was last delivered by this PC's entry, not the other's.
        const auto last = pcB.LastOfSource(Controller, delivery.source);
        QVERIFY(last);
        QCOMPARE(last->pc, ThisPcName());
        QCOMPARE(last->program, QStringLiteral("katrel"));
        QVERIFY(pcB.FromSource(*last, delivery.source));
    }

    void shopAwayAndBackLosesNothing() {
        QTemporaryDir folder;
        DeliveryJournal journal(folder.path(), QStringLiteral("katrel-cli"), 50ms, Shop());
        const auto record = [&](int i) {
            JournalEntry entry = Entry(JournalOutcome::Sent, "CARD" + Bytes::number(i % 3),
                                       QStringLiteral("/cuts/%1.txt").arg(i));
            entry.detail = QString::number(i);
            return journal.Record(entry);
        };
        record(0);
        const JournalAttempt attempt = journal.Record(
            Entry(JournalOutcome::Attempt, "LONG", QStringLiteral("/cuts/long.txt")));
        record(1);
        QVERIFY(!journal.TakeShopChange());

        QVERIFY2(server_->Stop(), qPrintable(server_->Failure()));
        const auto awayAt = Clock::now();
        record(2);
        const auto away = journal.TakeShopChange();
        QVERIFY(away);
        QVERIFY(away->away);
        QCOMPARE(away->away->kind, JournalFaultKind::ShopAway);
        QVERIFY(away->away->OfShop());
        QCOMPARE(away->away->path, Shop().Name());
        QVERIFY(Clock::now() - awayAt < ShopDatabase::ConnectBound);
        journal.Complete(attempt, JournalOutcome::Failed, QStringLiteral("link-lost"));
        for (int i = 3; i < 6; ++i) {
            record(i);
            std::this_thread::sleep_for(60ms); // past the retry: each record tries the shop again
            journal.Refresh();
            QVERIFY(!journal.TakeShopChange()); // told once
        }
        QVERIFY(!journal.TakeFault()); // the PC's own journal took every entry
        QCOMPARE(journal.KeptInMemory(), 0);
        // While away, the card name rule reads this PC's journal.
        QCOMPARE(journal.ReadingStore().Path(), LocalJournalStore(folder.path()).Path());
        QVERIFY(journal.Standing(Controller, "CARD2"));

        QVERIFY2(server_->Start(), qPrintable(server_->Failure()));
        std::this_thread::sleep_for(60ms);
        journal.Refresh();
        const auto back = journal.TakeShopChange();
        QVERIFY(back);
        QVERIFY(!back->away);
        QVERIFY(!journal.TakeShopChange());
        QCOMPARE(journal.ReadingStore().Path(), Shop().Name());
        record(6);
        QVERIFY(!journal.TakeShopChange());

        QCOMPARE(Psql(QStringLiteral("SELECT count(*) || '/' || count(DISTINCT (origin,"
                                     " origin_seq)) FROM entries")),
                 QStringLiteral("8/8")); // the attempt's outcome completed its entry
        LocalJournalStore local(folder.path());
        OpenLocal(local);
        QCOMPARE(ShopOrder(*server_, database_), LocalOrder(local));
        QCOMPARE(Psql(QStringLiteral("SELECT outcome || '/' || detail FROM entries WHERE"
                                     " card = 'LONG' ORDER BY seq")),
                 QStringLiteral("failed/link-lost")); // completed in place, once
        QVERIFY(local.ShopOutbox(10).isEmpty());
    }

    void leaseIsHeldByOneAtATime() {
        ShopJournalStore schema(Shop());
        QVERIFY(!schema.Open());
        const QString key = QStringLiteral("127.0.0.1:5000");
        ShopLease first(Shop(), QStringLiteral("PC-A"), QStringLiteral("katrel"));
        ShopLease second(Shop(), QStringLiteral("PC-B"), QStringLiteral("katrel-cli"));
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        QCOMPARE(first.Take(key, 0ms).outcome, LeaseTaking::Outcome::Taken);
        QVERIFY(first.Held());
        const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
        QCOMPARE(first.Take(key, 0ms).outcome, LeaseTaking::Outcome::Taken); // its own again

        const LeaseTaking refused = second.Take(key, 0ms);
        QCOMPARE(refused.outcome, LeaseTaking::Outcome::HeldElsewhere);
        QVERIFY(!second.Held());
        QVERIFY(refused.holder);
        QCOMPARE(refused.holder->pc, QStringLiteral("PC-A"));
        QCOMPARE(refused.holder->program, QStringLiteral("katrel"));
        QCOMPARE(refused.holder->pid, QCoreApplication::applicationPid());
        QVERIFY2(refused.holder->since >= before && refused.holder->since <= after,
                 qPrintable(refused.holder->since.toString(Qt::ISODateWithMs)));

        const auto seen = second.OtherHolder(key);
        QVERIFY(seen);
        QCOMPARE(seen->pc, QStringLiteral("PC-A"));
        QVERIFY(!first.OtherHolder(key)); // its own is no other's
        QVERIFY(!second.OtherHolder(QStringLiteral("127.0.0.1:5001")));
        // Another controller is another lease.
        QCOMPARE(second.Take(QStringLiteral("127.0.0.1:5001"), 0ms).outcome,
                 LeaseTaking::Outcome::Taken);

        // A wait that runs out names the holder too.
        const auto waitFrom = Clock::now();
        const LeaseTaking waited = second.Take(key, 300ms);
        QVERIFY(Clock::now() - waitFrom >= 250ms);
        QCOMPARE(waited.outcome, LeaseTaking::Outcome::HeldElsewhere);
        QCOMPARE(waited.holder.value_or(LeaseHolder{}).pc, QStringLiteral("PC-A"));
        // Taking another controller let go of the one it had.
        QVERIFY(!first.OtherHolder(QStringLiteral("127.0.0.1:5001")));
    }

    void waitingTakerIsWokenByTheRelease() {
        ShopJournalStore schema(Shop());
        QVERIFY(!schema.Open());
        const QString key = QStringLiteral("127.0.0.1:5000");
        ShopLease first(Shop(), QStringLiteral("PC-A"), QStringLiteral("katrel"));
        ShopLease second(Shop(), QStringLiteral("PC-B"), QStringLiteral("katrel-cli"));
        QCOMPARE(first.Take(key, 0ms).outcome, LeaseTaking::Outcome::Taken);
        auto taking = std::async(std::launch::async, [&] {
            const LeaseTaking outcome = second.Take(key, 2000ms);
            return std::pair(outcome.outcome, Clock::now());
        });
        std::this_thread::sleep_for(300ms);
        QCOMPARE(taking.wait_for(0ms), std::future_status::timeout); // it waits
        const auto releasedAt = Clock::now();
        first.Release();
        const auto [outcome, takenAt] = taking.get();
        QCOMPARE(outcome, LeaseTaking::Outcome::Taken);
        // Woken by the release, not by the end of its wait.
        QVERIFY(takenAt - releasedAt < 1500ms);
        QVERIFY(second.Held());
        const auto holder = first.OtherHolder(key);
        QVERIFY(holder);
        QCOMPARE(holder->pc, QStringLiteral("PC-B"));
        // The wait's bound does not stay with the session: the next refusal is at once.
        const auto from = Clock::now();
        QCOMPARE(first.Take(key, 0ms).outcome, LeaseTaking::Outcome::HeldElsewhere);
        QVERIFY(Clock::now() - from < 1500ms);
    }

    void leaseGoesWithItsHoldersSession_data() {
        QTest::addColumn<bool>("terminated");
        QTest::newRow("session ended by the server") << true;
        QTest::newRow("holder gone") << false;
    }

    void leaseGoesWithItsHoldersSession() {
        QFETCH(bool, terminated);
        ShopJournalStore schema(Shop());
        QVERIFY(!schema.Open());
        const QString key = QStringLiteral("127.0.0.1:5000");
        auto first =
            std::make_unique<ShopLease>(Shop(), QStringLiteral("PC-A"), QStringLiteral("katrel"));
        ShopLease second(Shop(), QStringLiteral("PC-B"), QStringLiteral("katrel-cli"));
        QCOMPARE(first->Take(key, 0ms).outcome, LeaseTaking::Outcome::Taken);
        QCOMPARE(second.Take(key, 0ms).outcome, LeaseTaking::Outcome::HeldElsewhere);
        if (terminated)
            QCOMPARE(Psql(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(LeaseBackend(key))),
                     QStringLiteral("t"));
        else
            first.reset();
        QCOMPARE(second.Take(key, 1000ms).outcome, LeaseTaking::Outcome::Taken);
        if (!first)
            return;
        // The program whose session ended has the lease no longer, and learns it when it
        // next asks for it, rather than going on as its holder beside the new one.
        const LeaseTaking again = first->Take(key, 0ms);
        QCOMPARE(again.outcome, LeaseTaking::Outcome::HeldElsewhere);
        QCOMPARE(again.holder.value_or(LeaseHolder{}).pc, QStringLiteral("PC-B"));
        second.Release();
        QCOMPARE(first->Take(key, 0ms).outcome, LeaseTaking::Outcome::Taken);
    }

    void leaseIsTakenAgainAfterAServerRestart_data() {
        QTest::addColumn<bool>("heldThrough");
        QTest::newRow("held through the restart") << true;
        QTest::newRow("let go before it") << false;
    }

    void leaseIsTakenAgainAfterAServerRestart() {
        // The window keeps its lease for its life: a restart of the shop's server between two
        // transfers ends its idle sessions, which the next transfer makes anew.
        QFETCH(bool, heldThrough);
        ShopJournalStore schema(Shop());
        QVERIFY(!schema.Open());
        const QString key = QStringLiteral("127.0.0.1:5000");
        ShopLease window(Shop(), QStringLiteral("PC-A"), QStringLiteral("katrel"));
        ShopLease watch(Shop(), QStringLiteral("PC-B"), QStringLiteral("katrel-cli"));
        QCOMPARE(window.Take(key, 0ms).outcome, LeaseTaking::Outcome::Taken);
        if (!heldThrough)
            window.Release();
        QCOMPARE(watch.OtherHolder(key).has_value(), heldThrough);
        QVERIFY2(server_->Stop() && server_->Start(), qPrintable(server_->Failure()));

        QCOMPARE(window.Take(key, 0ms).outcome, LeaseTaking::Outcome::Taken);
        const auto seen = watch.OtherHolder(key); // its first look after the restart
        QVERIFY(seen);
        QCOMPARE(seen->pc, QStringLiteral("PC-A"));
        QCOMPARE(watch.Take(key, 0ms).outcome, LeaseTaking::Outcome::HeldElsewhere);
    }

    void serverAwayIsAwayNotAHang_data() {
        QTest::addColumn<bool>("stopped"); // else a port where nothing answers
        QTest::newRow("server stopped") << true;
        QTest::newRow("no answer") << false;
    }

    void serverAwayIsAwayNotAHang() {
        QFETCH(bool, stopped);
        ShopJournalStore schema(Shop());
        QVERIFY(!schema.Open());
        const QString key = QStringLiteral("127.0.0.1:5000");
        UnansweredPort silent;
        QVERIFY(silent.Filled());
        const ShopDatabase database(
            stopped
                ? connection_
                : QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=katrel connect_timeout=1")
                      .arg(silent.Port())
                      .arg(database_));
        ShopLease holder(database, QStringLiteral("PC-A"), QStringLiteral("katrel"));
        ShopLease other(database, QStringLiteral("PC-B"), QStringLiteral("katrel-cli"));
        if (stopped) {
            QCOMPARE(holder.Take(key, 0ms).outcome, LeaseTaking::Outcome::Taken);
            QVERIFY(other.OtherHolder(key));
            QVERIFY2(server_->Stop(), qPrintable(server_->Failure()));
        }
        const auto from = Clock::now();
        const LeaseTaking taking = other.Take(key, 2000ms);
        QCOMPARE(taking.outcome, LeaseTaking::Outcome::Away);
        QVERIFY(taking.fault);
        QCOMPARE(taking.fault->kind, JournalFaultKind::ShopAway);
        QVERIFY(!taking.fault->reason.isEmpty());
        QVERIFY(!other.OtherHolder(key));
        // Bounded by the connect's timeout (at most twice: with TLS and, as libpq prefers,
        // without), with room for a loaded machine.
        QVERIFY(Clock::now() - from < 2 * ShopDatabase::ConnectBound + 2s);
        if (stopped)
            QCOMPARE(holder.Take(QStringLiteral("127.0.0.1:5001"), 0ms).outcome,
                     LeaseTaking::Outcome::Away);
    }

  private:
    static qsizetype StoredEntriesOf(const QString& folder) {
        LocalJournalStore store(folder);
        if (store.Open() && !store.IsOpen())
            return -1;
        qsizetype count = 0;
        store.Read({}, [&](const JournalEntry&) { ++count; });
        return count;
    }
};

QTEST_GUILESS_MAIN(ShopJournalTest)
#include "test_shop_journal.moc"
