// Two PCs of one shop at one controller, each with its own home, its own
// source folder and its own computer name, sharing the shop's delivery
// journal and the controller's lease on one PostgreSQL server: the built
// katrel-cli of each against the emulator, as the shop floor has them.
//
// A card name the other PC's cut list holds is refused naming that PC; the
// PCs take turns at the controller without breaking each other's upload; a
// PC that dies with the lease, also silently, frees it within the lease's
// bound; a restart of the server hands no upload over to the other PC; a
// watch rides out the server's outage and its entries reach the shop's
// journal once each, in order.
#include "journal/shop_database.h"
#include "support/cli_rig.h"
#include "support/controller_trace.h"
#include "support/emulator_process.h"
#include "support/postgres_server.h"
#include "support/pulled_cable.h"
#include "support/shop_pc.h"
#include "transfer/delivery_journal.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <signal.h>

using namespace std::chrono_literals;

namespace {

// A cut list of `lines` lines, each its own.
QByteArray CutList(const QByteArray& tag, int lines = 1) {
    QByteArray body;
    for (int i = 1; i <= lines; ++i)
        body += QByteArray::number(i) + ' ' + tag + "\r\n";
    return body;
}

// The entries `katrel-cli journal --json` printed, without their numbers:
// those are the journal's own, the shop's and a PC's differ.
QList<QJsonObject> JournalEntries(const CliOutcome& outcome) {
    QList<QJsonObject> entries;
    for (const QString& line : outcome.out.split('\n', Qt::SkipEmptyParts)) {
        QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
        entry.remove("entry");
        entries << entry;
    }
    return entries;
}

QList<QJsonObject> MadeOn(const QList<QJsonObject>& entries, const QString& pc) {
    QList<QJsonObject> made;
    for (const QJsonObject& entry : entries)
        if (entry["pc"].toString() == pc)
            made << entry;
    return made;
}

// The trace lines that show an upload cut off: a body dropped or kept as
// far as it came, or one program's connection taken by another's.
QStringList BrokenUploads(const QStringList& trace) {
    QStringList broken;
    for (const QString& line : trace)
        if (line.startsWith("drop ") || line.startsWith("keep broken ") ||
            line == "close as a new connection replaces it")
            broken << line;
    return broken;
}

// The trace line of `card`'s header, where the controller got it.
int HeaderAt(const QStringList& trace, const QString& card) {
    for (int i = 0; i < trace.size(); ++i)
        if (trace[i].startsWith(QStringLiteral("recv {<%1\\").arg(card)))
            return i;
    return -1;
}

} // namespace

// One controller and two PCs on one new database of the shop's server.
struct Shop {
    Shop(PostgresServer& server, const QStringList& emulatorArguments)
        : databaseName(server.NewDatabase()), database(server.ConnectionFor(databaseName)),
          a("pc-a", database, server.PgpassFile()), b("pc-b", database, server.PgpassFile()),
          emulator(QStringList(emulatorArguments) << "--card" << card.path()) {}

    quint16 Port() const { return emulator.port(); }
    QByteArray OnCard(const QString& name) const { return ReadFile(card.filePath(name)); }

    QTemporaryDir card;
    QString databaseName;
    QString database;
    ShopPc a;
    ShopPc b;
    EmulatorProcess emulator;
};

class TestCliShop : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresServer> server_;
    std::optional<QString> cableMissing_; // why no cable can be pulled here

  private slots:
    void initTestCase() {
        // Before the server starts: it and every program live in the
        // namespace, where a firewall rule can silence one connection.
        cableMissing_ = PulledCable::EnterOwnNamespace();
        server_ = std::make_unique<PostgresServer>();
        QVERIFY2(server_->Failure().isEmpty(), qPrintable(server_->Failure()));
        if (const auto why = ShopPc::WhyNoNamesOfTheirOwn())
            qWarning().noquote() << "the two PCs share this machine's name:" << *why;
    }

    // A card name held by a cut list of the other PC is no earlier version
    // of this one, whatever its path: refused, named with the file and the
    // PC it came from, the card keeping the other's bytes; both PCs' entries
    // are in the shop's journal.
    void aCardNameTheOtherPcSentIsRefused_data() {
        QTest::addColumn<bool>("samePath");
        QTest::newRow("another cut list of the same card name") << false;
        QTest::newRow("a cut list of the same path on another PC") << true;
    }
    void aCardNameTheOtherPcSentIsRefused() {
        QFETCH(bool, samePath);
        if (samePath && !ShopPc::NamesOfTheirOwn())
            QSKIP("the PCs cannot have names of their own: the same path is the same cut list");
        Shop shop(*server_, {});
        QVERIFY2(shop.emulator.isRunning(), qPrintable(shop.emulator.errorText()));
        const QString left = shop.a.Source("kitchen_cabinet_left.txt");
        const QByteArray leftBody = CutList("left cabinet", 3);
        WriteFile(left, leftBody);
        const CliOutcome sent = shop.a.Run({"upload", "--delete-after", left}, shop.Port());
        QVERIFY2(sent.finished && sent.exitCode == 0, qPrintable(sent.err));
        QVERIFY(!QFile::exists(left));
        QCOMPARE(shop.OnCard("KITCHEN_"), leftBody);

        // The same path on B is another machine's folder: B's own cut list.
        const QString other = samePath ? left : shop.b.Source("kitchen_cabinet_right.txt");
        WriteFile(other, CutList("right cabinet", 2));
        const CliOutcome refused = shop.b.Run({"upload", other}, shop.Port());
        QVERIFY(refused.finished);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(
                     QStringLiteral("the card already holds KITCHEN_, sent from ") + left),
                 qPrintable(refused.err));
        if (ShopPc::NamesOfTheirOwn())
            QVERIFY2(refused.err.contains(" by " + shop.a.Name() + " on "),
                     qPrintable(refused.err));
        QVERIFY(QFile::exists(other));
        QCOMPARE(shop.OnCard("KITCHEN_"), leftBody);

        const CliOutcome journal = shop.b.Journal({"--json"});
        QVERIFY2(journal.finished && journal.exitCode == 0, qPrintable(journal.err));
        QVERIFY2(!journal.err.contains("reading this PC's journal"), qPrintable(journal.err));
        // What the server says to its clients is nothing for the operator.
        QVERIFY2(journal.err.isEmpty(), qPrintable(journal.err));
        const QList<QJsonObject> entries = JournalEntries(journal);
        const QList<QJsonObject> ofA = MadeOn(entries, shop.a.Name());
        const auto proven = std::find_if(ofA.begin(), ofA.end(), [&](const QJsonObject& entry) {
            return entry["source"] == left && entry["card"] == "KITCHEN_" &&
                   entry["outcome"] == "proven";
        });
        QVERIFY2(proven != ofA.end(), qPrintable(journal.out));
        // The refusal names when A's delivery was, as A's journal has it.
        const QString sentAt = (*proven)["time"].toString().left(16).replace('T', ' ');
        QVERIFY2(refused.err.contains(" on " + sentAt + ";"), qPrintable(refused.err));
        QVERIFY2(std::any_of(ofA.begin(), ofA.end(),
                             [&](const QJsonObject& entry) {
                                 return entry["source"] == left &&
                                        entry["outcome"] == "source-removed";
                             }),
                 qPrintable(journal.out));
        const QList<QJsonObject> ofB = MadeOn(entries, shop.b.Name());
        QVERIFY2(std::any_of(ofB.begin(), ofB.end(),
                             [&](const QJsonObject& entry) {
                                 return entry["source"] == other && entry["card"] == "KITCHEN_" &&
                                        entry["outcome"] == "refused";
                             }),
                 qPrintable(journal.out));
    }

    // A watches its folder while B uploads now and then: each waits while
    // the other has the controller (B, given a short wait, says who has it), neither breaks the
    // other's upload, and every file reaches the card whole.
    void thePcsTakeTurnsAtTheController() {
        // Each line is acknowledged late: an upload takes seconds.
        Shop shop(*server_, {"--ack-delay", "100", "--keep-broken-uploads"});
        QVERIFY2(shop.emulator.isRunning(), qPrintable(shop.emulator.errorText()));
        const auto watch =
            shop.a.Start({"watch", shop.a.SourceFolder(), "--json", "--settle", "1"}, shop.Port());
        QVERIFY(watch->WaitFor("watching"));

        constexpr int Rounds = 3;
        QMap<QString, QByteArray> sent; // card name: body
        const auto give = [&](const ShopPc& pc, const QString& card, int lines) {
            sent[card] = CutList(card.toLatin1(), lines);
            WriteFile(pc.Source(card + ".txt"), sent[card]);
            return pc.Source(card + ".txt");
        };
        const auto cardHas = [&](const QString& card) {
            return WaitTakingTrace(
                shop.emulator, [&] { return HeaderAt(shop.emulator.trace(), card) >= 0; }, 20000);
        };
        // Whether `first` was stored before `second`'s header came.
        const auto before = [&](const QString& first, const QString& second) {
            const QStringList trace = shop.emulator.trace();
            const int stored = trace.indexOf(
                QStringLiteral("store \"%1\" %2 bytes").arg(first).arg(sent[first].size()));
            return stored >= 0 && stored < HeaderAt(trace, second);
        };
        give(shop.a, "WATCHED0", 40);
        for (int round = 0; round < Rounds; ++round) {
            const QString cardA = QStringLiteral("WATCHED%1").arg(round);
            const QString cardB = QStringLiteral("UPLOAD%1").arg(round);
            QVERIFY(cardHas(cardA)); // A has the controller
            const QString fileB = give(shop.b, cardB, 30);
            if (round == 0) {
                const CliOutcome busy = shop.b.Run({"upload", "--wait", "1", fileB}, shop.Port());
                QVERIFY(busy.finished);
                QCOMPARE(busy.exitCode, 4);
                QVERIFY2(busy.err.contains("in use by katrel-cli watch on " + shop.a.Name() +
                                           ", pid " + QString::number(watch->Pid())),
                         qPrintable(busy.err));
            }
            const auto upload = shop.b.Start({"upload", "--wait", "60", fileB}, shop.Port());
            QVERIFY(cardHas(cardB)); // B has it
            QVERIFY2(before(cardA, cardB), qPrintable(shop.emulator.trace().join('\n')));
            // A's next file is ready while B still sends: A waits for B.
            if (round + 1 < Rounds)
                give(shop.a, QStringLiteral("WATCHED%1").arg(round + 1), 40);
            const CliOutcome waited = upload->Finish(60000);
            QVERIFY2(waited.finished && waited.exitCode == 0, qPrintable(waited.err));
            QVERIFY(watch->WaitFor("confirmed", shop.a.Source(cardA + ".txt")));
            if (round + 1 < Rounds) {
                QVERIFY(cardHas(QStringLiteral("WATCHED%1").arg(round + 1)));
                QVERIFY(before(cardB, QStringLiteral("WATCHED%1").arg(round + 1)));
            }
        }
        QVERIFY(watch->WaitFor("confirmed",
                               shop.a.Source(QStringLiteral("WATCHED%1.txt").arg(Rounds - 1))));
        QVERIFY(watch->Stop(10000));
        const QList<QJsonObject> events = watch->Events();
        QVERIFY2(std::any_of(events.begin(), events.end(),
                             [&](const QJsonObject& event) {
                                 return event["outcome"] == "busy" &&
                                        event["reason"].toString().contains(
                                            "in use by katrel-cli on " + shop.b.Name() + ", pid ");
                             }),
                 qPrintable(watch->Transcript()));
        QVERIFY(AllConnectionsClosed(shop.emulator));
        const QStringList trace = shop.emulator.trace();
        QVERIFY2(BrokenUploads(trace).isEmpty(), qPrintable(BrokenUploads(trace).join('\n')));
        for (auto file = sent.begin(); file != sent.end(); ++file)
            QCOMPARE(shop.OnCard(file.key()), file.value());
    }

    // A PC that dies holding the lease keeps the controller from no one for
    // long: the other PC, waiting, has it within ShopDatabase::KeepAliveBound,
    // also when the dead PC's lease session goes silent (its cable pulled
    // before it died) and only the server's keep-alive can tell.
    void aDeadPcsLeaseGoesWithinItsBound_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("killed") << false;
        QTest::newRow("its cable pulled, then killed") << true;
    }
    void aDeadPcsLeaseGoesWithinItsBound() {
        QFETCH(bool, silent);
        if (silent && cableMissing_)
            QSKIP(qPrintable(*cableMissing_));
        Shop shop(*server_, {"--ack-delay", "200"});
        QVERIFY2(shop.emulator.isRunning(), qPrintable(shop.emulator.errorText()));
        const QString big = shop.a.Source("big.txt");
        WriteFile(big, CutList("long", 400)); // 80 s at the controller's pace
        const auto upload = shop.a.Start({"upload", big}, shop.Port());
        QVERIFY(WaitTakingTrace(
            shop.emulator, [&] { return shop.emulator.countTrace("recv line 2 long") > 0; },
            20000));

        const QString small = shop.b.Source("small.txt");
        WriteFile(small, CutList("small", 2));
        const auto waiting =
            shop.b.Start({"upload", "--wait",
                          QString::number((ShopDatabase::KeepAliveBound + 10s).count()), small},
                         shop.Port());
        // B waits for A's lease, not for A's upload to end.
        QVERIFY(!waiting->WaitForError("katrel-cli:", 2000));
        QCOMPARE(HeaderAt(shop.emulator.trace(), "SMALL"), -1);
        QElapsedTimer sinceGone;
        sinceGone.start();
        if (silent) {
            // The session that holds the lock, by the port it came from.
            const QString port =
                server_->Psql(shop.databaseName, "SELECT a.client_port FROM pg_stat_activity a"
                                                 " JOIN controller_leases c ON c.backend = a.pid");
            QVERIFY2(port.toUShort() != 0, qPrintable(port));
            QVERIFY(PulledCable::Pull(port.toUShort()));
        }
        QVERIFY(upload->Stop(5000, SIGKILL));
        QVERIFY(WaitTakingTrace(
            shop.emulator, [&] { return HeaderAt(shop.emulator.trace(), "SMALL") >= 0; },
            int(std::chrono::milliseconds(ShopDatabase::KeepAliveBound + 10s).count())));
        const qint64 taken = sinceGone.elapsed();
        if (silent)
            QVERIFY(PulledCable::PlugIn());
        qInfo("B had the controller %lld ms after A was gone (bound %lld s)", taken,
              qlonglong(ShopDatabase::KeepAliveBound.count()));
        // B connects and shakes hands with the controller before its header goes.
        constexpr auto HeaderAfterLease = 2s;
        QVERIFY2(
            taken <=
                std::chrono::milliseconds(ShopDatabase::KeepAliveBound + HeaderAfterLease).count(),
            qPrintable(QString::number(taken)));
        const CliOutcome outcome = waiting->Finish();
        QVERIFY2(outcome.finished && outcome.exitCode == 0, qPrintable(outcome.err));
        QCOMPARE(shop.OnCard("SMALL"), CutList("small", 2));
    }

    // The shop's server restarted while A uploads: A still has the
    // controller, so B, waiting, goes only once A's upload is stored.
    void aServerRestartHandsNoUploadOver() {
        Shop shop(*server_, {"--ack-delay", "100", "--keep-broken-uploads"});
        QVERIFY2(shop.emulator.isRunning(), qPrintable(shop.emulator.errorText()));
        const QString big = shop.a.Source("big.txt");
        const QByteArray bigBody = CutList("long", 100); // 10 s at the controller's pace
        WriteFile(big, bigBody);
        const auto upload = shop.a.Start({"upload", big}, shop.Port());
        QVERIFY(WaitTakingTrace(
            shop.emulator, [&] { return shop.emulator.countTrace("recv line 2 long") > 0; },
            20000));
        QVERIFY(server_->Stop());
        QVERIFY(server_->Start());

        const QString small = shop.b.Source("small.txt");
        WriteFile(small, CutList("small", 2));
        const CliOutcome waited = shop.b.Run({"upload", "--wait", "60", small}, shop.Port());
        QVERIFY2(waited.finished && waited.exitCode == 0, qPrintable(waited.err));
        const CliOutcome sent = upload->Finish(60000);
        QVERIFY(sent.finished);
        QVERIFY(AllConnectionsClosed(shop.emulator));
        const QStringList trace = shop.emulator.trace();
        QVERIFY2(BrokenUploads(trace).isEmpty(), qPrintable(BrokenUploads(trace).join('\n')));
        QCOMPARE(sent.exitCode, 0);
        QCOMPARE(shop.OnCard("BIG"), bigBody);
        QCOMPARE(shop.OnCard("SMALL"), CutList("small", 2));
    }

    // The shop's server stopped and started while A watches: every file
    // goes, the watch tells the outage once and its end once, and the
    // shop's journal then holds each of A's entries once, in A's order.
    void aWatchRidesOutTheServersOutage() {
        Shop shop(*server_, {});
        QVERIFY2(shop.emulator.isRunning(), qPrintable(shop.emulator.errorText()));
        const auto watch =
            shop.a.Start({"watch", shop.a.SourceFolder(), "--json", "--settle", "1"}, shop.Port());
        QVERIFY(watch->WaitFor("watching"));
        QMap<QString, QByteArray> sent;
        const auto send = [&](const QString& card) {
            sent[card] = CutList(card.toLatin1(), 3);
            WriteFile(shop.a.Source(card + ".txt"), sent[card]);
            return watch->WaitFor("confirmed", shop.a.Source(card + ".txt"));
        };
        QVERIFY(send("BEFORE1"));
        QVERIFY(send("BEFORE2"));

        QVERIFY(server_->Stop());
        QVERIFY(send("DURING1"));
        QVERIFY2(watch->WaitFor("shop-away"), qPrintable(watch->Transcript()));
        QVERIFY(send("DURING2"));
        QVERIFY(server_->Start());
        // Tried again DeliveryJournal::RetryAfter after it failed, at the
        // watch's next look at its folder.
        const auto retried = std::chrono::milliseconds(DeliveryJournal::RetryAfter) + 20s;
        QVERIFY2(watch->WaitFor("shop-back", {}, 1, int(retried.count())),
                 qPrintable(watch->Transcript()));
        QVERIFY(send("AFTER1"));

        QVERIFY(watch->Stop(10000));
        QCOMPARE(watch->Count("shop-away"), 1);
        QCOMPARE(watch->Count("shop-back"), 1);
        for (auto file = sent.begin(); file != sent.end(); ++file)
            QCOMPARE(shop.OnCard(file.key()), file.value());

        const CliOutcome own = shop.a.Journal({"--json"}, false);
        QVERIFY2(own.finished && own.exitCode == 0, qPrintable(own.err));
        const CliOutcome ofShop = shop.b.Journal({"--json"});
        QVERIFY2(ofShop.finished && ofShop.exitCode == 0 &&
                     !ofShop.err.contains("reading this PC's journal"),
                 qPrintable(ofShop.err));
        const QList<QJsonObject> ownEntries = JournalEntries(own);
        for (const QString& card : sent.keys())
            QCOMPARE(std::count_if(ownEntries.begin(), ownEntries.end(),
                                   [&](const QJsonObject& entry) {
                                       return entry["card"] == card && entry["outcome"] == "proven";
                                   }),
                     1);
        QCOMPARE(MadeOn(JournalEntries(ofShop), shop.a.Name()), ownEntries);
    }
};

QTEST_GUILESS_MAIN(TestCliShop)
#include "test_cli_shop.moc"
