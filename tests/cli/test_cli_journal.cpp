// katrel-cli and its watch against the controller emulator on 127.0.0.1,
// with the delivery journal in the test's own folder: no cut list replaces
// another on the card across runs, a card file the journal does not know is
// kept unless --replace, the watch does not send again what the card holds,
// a journal that cannot be written is told once, and the journal's lines are
// what happened.
#include "journal/journal_location.h"
#include "journal/sqlite_database.h"
#include "support/cli_rig.h"
#include "support/immutable_file.h"
#include "support/stored_journal.h"
#include "support/watch_process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {

const QString Left = QStringLiteral("kitchen_cabinet_left.txt");
const QString Right = QStringLiteral("kitchen_cabinet_right.txt");
const QByteArray LeftCuts = "600 400 2\r\n";
const QByteArray RightCuts = "720 300 4\r\n";
const QStringList AtOnce{"--json", "--settle", "0"};

QList<JournalEntry> JournalLines() {
    return StoredEntries(JournalFolder());
}

QStringList Outcomes(const QList<JournalEntry>& lines) {
    QStringList outcomes;
    for (const JournalEntry& line : lines)
        outcomes.append(OutcomeName(line.outcome) + ' ' + line.cardName + ' ' + line.detail);
    return outcomes;
}

bool CardHolds(const CliRig& rig, const QByteArray& content) {
    const QString stored = QStringLiteral("store \"KITCHEN_\" %1 bytes").arg(content.size());
    return rig.emulator->waitForTrace(stored, 10000) &&
           ReadFile(rig.card.filePath(QStringLiteral("KITCHEN_"))) == content;
}

// The process's journal folder, pointed elsewhere while it lives.
class JournalHomeAt {
  public:
    explicit JournalHomeAt(const QString& folder) : saved_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    }
    ~JournalHomeAt() { qputenv("XDG_DATA_HOME", saved_); }

  private:
    QByteArray saved_;
};

} // namespace

class TestCliJournal : public QObject {
    Q_OBJECT

  private slots:
    // Each case starts from an empty journal: the emulators all report one serial number.
    void init() { QDir(JournalFolder()).removeRecursively(); }

    // Two runs with --delete-after, two cut lists with one card name: the
    // second is refused with the first named and stays on disk, the card
    // keeps the first; --replace replaces it; the journal has each step.
    void secondRunKeepsTheFirstCutList() {
        CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source(Left), LeftCuts);
        QCOMPARE(rig.Run({"upload", rig.Source(Left), "--delete-after"}).exitCode, 0);
        QVERIFY(!QFile::exists(rig.Source(Left)));
        WriteFile(rig.Source(Right), RightCuts);

        const CliOutcome refused = rig.Run({"upload", rig.Source(Right), "--delete-after"});

        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("the card already holds KITCHEN_, sent from " +
                                      rig.Source(Left) + " on " +
                                      QDate::currentDate().toString("yyyy-MM-dd")) &&
                     refused.err.contains("; delete it on the card or rename the file"),
                 qPrintable(refused.err));
        QVERIFY(QFile::exists(rig.Source(Right)));
        QVERIFY(CardHolds(rig, LeftCuts));

        const CliOutcome replaced =
            rig.Run({"upload", rig.Source(Right), "--delete-after", "--replace"});
        QCOMPARE(replaced.exitCode, 0);
        QVERIFY(!QFile::exists(rig.Source(Right)));
        QVERIFY(CardHolds(rig, RightCuts));

        const QList<JournalEntry> lines = JournalLines();
        QCOMPARE(Outcomes(lines),
                 (QStringList{"proven KITCHEN_ acknowledged", "source-removed KITCHEN_ ",
                              "refused KITCHEN_ card-name-held", "proven KITCHEN_ acknowledged",
                              "source-removed KITCHEN_ "}));
        QCOMPARE(lines[0].sha256,
                 QCryptographicHash::hash(LeftCuts, QCryptographicHash::Sha256).toHex());
        QCOMPARE(lines[3].sha256,
                 QCryptographicHash::hash(RightCuts, QCryptographicHash::Sha256).toHex());
        QCOMPARE(lines[0].source, QDir::toNativeSeparators(rig.Source(Left)));
        QCOMPARE(lines[0].program, "katrel-cli");
        QCOMPARE(lines[0].controller.serial, Bytes("1234"));
        QCOMPARE(lines[0].controller.port, int(rig.emulator->port()));

        // A revised version of the same file replaces its own card file.
        WriteFile(rig.Source(Right), LeftCuts);
        QCOMPARE(rig.Run({"upload", rig.Source(Right)}).exitCode, 0);
        QCOMPARE(ReadFile(rig.card.filePath(QStringLiteral("KITCHEN_"))), LeftCuts);
    }

    // A source the system will not remove is told, exit status 1, and
    // recorded; the next --delete-after finds that very version on the card
    // by the journal and does not send it again, but tells it once more. A
    // plain upload sends it all the same.
    void sourceThatCannotBeRemovedIsNotSentAgain() {
        CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString path = rig.Source(Left);
        WriteFile(path, LeftCuts);
        const ImmutableWhileHeld kept(path);
        if (!kept.Set())
            QSKIP("the file system or this user cannot make a file immutable");
        const QString store = QStringLiteral("store \"KITCHEN_\"");
        const QString told = "katrel-cli: " + path +
                             " is on the card but is left on disk: it could not be removed (";

        for (int run = 1; run <= 2; ++run) {
            const CliOutcome upload = rig.Run({"upload", path, "--delete-after"});
            QCOMPARE(upload.exitCode, 1);
            QCOMPARE(upload.err.count(told), 1);
            QVERIFY(QFile::exists(path));
            QVERIFY(CardHolds(rig, LeftCuts));
            QVERIFY(!rig.emulator->waitForTrace(store, 1000, 2));
        }
        QCOMPARE(Outcomes(JournalLines()),
                 (QStringList{"proven KITCHEN_ acknowledged",
                              "source-kept KITCHEN_ Operation not permitted",
                              "source-kept KITCHEN_ Operation not permitted"}));

        QCOMPARE(rig.Run({"upload", path}).exitCode, 0);
        QVERIFY(rig.emulator->waitForTrace(store, 10000, 2));
    }

    // A card file the journal has no record of is kept, and --replace replaces it.
    void unknownCardFileKeptUnlessReplace() {
        CliRig rig({}, {"KITCHEN_"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source(Right), RightCuts);

        const CliOutcome refused = rig.Run({"upload", rig.Source(Right)});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("the card already holds KITCHEN_, from a file this "
                                      "computer has no record of; delete it on the card or "
                                      "rename the file"),
                 qPrintable(refused.err));
        QCOMPARE(ReadFile(rig.card.filePath(QStringLiteral("KITCHEN_"))), "9 old\r\n");

        QCOMPARE(rig.Run({"upload", rig.Source(Right), "--replace"}).exitCode, 0);
        QVERIFY(CardHolds(rig, RightCuts));
    }

    // The watch with --delete-after, the two cut lists in two rounds: the
    // second is refused once and stays; a watch with --replace sends it.
    void watchKeepsTheFirstCutList() {
        CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        {
            WatchProcess watch(rig.source.path(), rig.emulator->port(),
                               AtOnce + QStringList{"--delete-after"});
            WriteFile(rig.Source(Left), LeftCuts);
            QVERIFY(watch.WaitFor("deleted", rig.Source(Left)));
            WriteFile(rig.Source(Right), RightCuts);
            QVERIFY(watch.WaitFor("skipped", rig.Source(Right)));
            QTest::qWait(500); // further rounds tell it no more
            QCOMPARE(watch.Count("skipped", rig.Source(Right)), 1);
            QJsonObject skipped;
            for (const QJsonObject& event : watch.Events())
                if (event["outcome"].toString() == "skipped")
                    skipped = event;
            QVERIFY2(skipped["reason"].toString().startsWith(
                         "the card already holds KITCHEN_, sent from " + rig.Source(Left) + " on "),
                     qPrintable(skipped["reason"].toString()));
            QVERIFY(watch.Stop(5000));
        }
        QVERIFY(QFile::exists(rig.Source(Right)));
        QVERIFY(CardHolds(rig, LeftCuts));
        QCOMPARE(JournalLines().last().program, "katrel-cli watch");

        WatchProcess replacing(rig.source.path(), rig.emulator->port(),
                               AtOnce + QStringList{"--delete-after", "--replace"});
        QVERIFY(replacing.WaitFor("deleted", rig.Source(Right)));
        QVERIFY(CardHolds(rig, RightCuts));
    }

    // A watch started again over a folder of delivered files sends none of
    // them again; a file changed meanwhile goes.
    void restartedWatchSendsNothingAgain() {
        CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source("one.txt"), LeftCuts);
        WriteFile(rig.Source("two.txt"), RightCuts);
        WriteFile(rig.Source("bad.txt"), "1x2 b\r\n"); // refused without the controller
        {
            WatchProcess watch(rig.source.path(), rig.emulator->port(), AtOnce);
            QVERIFY(watch.WaitFor("confirmed", {}, 2));
            QVERIFY(watch.WaitFor("skipped", rig.Source("bad.txt")));
            QVERIFY(watch.Stop(5000));
        }
        QCOMPARE(Outcomes(JournalLines()).count("refused BAD line-check"), 1);
        // Deliveries: what a watch sending nothing again adds none of.
        const auto deliveries = [] {
            return Outcomes(JournalLines()).filter(QRegularExpression("^(sent|proven) ")).size();
        };
        const qsizetype deliveriesBefore = deliveries();
        const int storesBefore = rig.emulator->trace().filter("store ").size();

        WatchProcess again(rig.source.path(), rig.emulator->port(), AtOnce);
        QVERIFY(again.WaitFor("on-card", {}, 2));
        QCOMPARE(again.Count("confirmed"), 0);
        QCOMPARE(deliveries(), deliveriesBefore);
        WriteFile(rig.Source("two.txt"), LeftCuts + RightCuts);
        QVERIFY(again.WaitFor("confirmed", rig.Source("two.txt")));
        QCOMPARE(again.Count("confirmed", rig.Source("one.txt")), 0);
        QCOMPARE(rig.emulator->trace().filter("store ").size(), storesBefore + 1);
    }

    // A journal that cannot be written (its folder's place is a file) is
    // told once, on standard error or as the watch's event; the transfers go on.
    void unwritableJournalToldOnce() {
        CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QTemporaryDir scratch;
        const QString file = scratch.filePath("data");
        WriteFile(file, "not a folder");
        WriteFile(rig.Source("one.txt"), LeftCuts);
        WriteFile(rig.Source("two.txt"), RightCuts);
        {
            const JournalHomeAt unwritable(file);
            const CliOutcome upload =
                rig.Run({"upload", rig.Source("one.txt"), rig.Source("two.txt")});
            QCOMPARE(upload.exitCode, 0);
            QCOMPARE(upload.err.count("the delivery journal"), 1);
        }
        QCOMPARE(rig.CardFiles(), (QStringList{"ONE", "TWO"}));

        WriteFile(rig.Source("three.txt"), LeftCuts);
        WriteFile(rig.Source("four.txt"), RightCuts);
        WatchProcess watch(rig.source.path(), rig.emulator->port(), AtOnce,
                           {"XDG_DATA_HOME=" + file});
        QVERIFY2(watch.WaitFor("confirmed", rig.Source("four.txt")),
                 qPrintable(watch.ErrorOutput() + '\n' + watch.Lines().join('\n')));
        QVERIFY2(watch.WaitFor("confirmed", rig.Source("three.txt")),
                 qPrintable(watch.ErrorOutput() + '\n' + watch.Lines().join('\n')));
        QCOMPARE(watch.Count("journal-fault"), 1);
    }

    // The left cabinet's file was delivered while the PC's clock ran a month
    // ahead; after the clock is put back, the card file is deleted and the
    // right cabinet's sent under the same name. The revised left file is
    // refused: what came last to the card is what stands, whatever the clocks.
    void clockSetBackLetsNoOlderCutListReplaceANewer() {
        CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source(Left), LeftCuts);
        QCOMPARE(rig.Run({"upload", rig.Source(Left)}).exitCode, 0);
        SqliteDatabase(QDir(JournalFolder()).filePath("journal.db"))
            .Execute("UPDATE entries SET time_ms = time_ms + 40 * 86400000");
        QCOMPARE(rig.Run({"delete", "KITCHEN_"}).exitCode, 0);
        WriteFile(rig.Source(Right), RightCuts);
        QCOMPARE(rig.Run({"upload", rig.Source(Right)}).exitCode, 0);

        WriteFile(rig.Source(Left), LeftCuts + LeftCuts);
        const CliOutcome revised = rig.Run({"upload", rig.Source(Left)});
        QCOMPARE(revised.exitCode, 1);
        QVERIFY2(
            revised.err.contains("the card already holds KITCHEN_, sent from " + rig.Source(Right)),
            qPrintable(revised.err));
        QCOMPARE(ReadFile(rig.card.filePath(QStringLiteral("KITCHEN_"))), RightCuts);
    }

    // katrel-cli killed in the middle of a body, against a controller that
    // keeps what a broken-off upload left: the attempt is in the journal, so
    // the half file is this cut list's own. Another cut list may not replace
    // it; the next attempt of the same file does.
    void killedUploadsAttemptHoldsItsHalfFile() {
        CliRig rig({"--keep-broken-uploads", "--ack-delay", "100"}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QByteArray cuts;
        for (int line = 1; line <= 60; ++line)
            cuts += QByteArray::number(100 + line) + " 400 2\r\n";
        WriteFile(rig.Source(Left), cuts);
        {
            const auto upload = rig.Start({"upload", rig.Source(Left)});
            QVERIFY(rig.emulator->waitForTrace("recv line", 10000, 3));
            QCOMPARE(::kill(pid_t(upload->Pid()), SIGKILL), 0);
        }
        QVERIFY(rig.emulator->waitForTrace("keep broken \"KITCHEN_\"", 10000));
        QVERIFY(ReadFile(rig.card.filePath(QStringLiteral("KITCHEN_"))).size() < cuts.size());
        const QList<JournalEntry> killed = JournalLines();
        QCOMPARE(killed.size(), 1);
        QCOMPARE(killed[0].outcome, JournalOutcome::Attempt);
        QCOMPARE(killed[0].source, QDir::toNativeSeparators(rig.Source(Left)));

        WriteFile(rig.Source(Right), RightCuts);
        const CliOutcome other = rig.Run({"upload", rig.Source(Right)});
        QCOMPARE(other.exitCode, 1);
        QVERIFY2(other.err.contains("sent from " + rig.Source(Left)), qPrintable(other.err));

        QCOMPARE(rig.Run({"upload", rig.Source(Left)}).exitCode, 0);
        QCOMPARE(ReadFile(rig.card.filePath(QStringLiteral("KITCHEN_"))), cuts);
    }

    // The journal's disk full (a small file system of the test's own, in a
    // mount namespace of its own): told once with the system's reason, the
    // uploads go on.
    void fullDiskToldOnceUploadsGoOn() {
        CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QTemporaryDir home;
        const QString journal = QDir(home.path()).filePath("katrel");
        QVERIFY(QDir().mkpath(journal));
        WriteFile(rig.Source("one.txt"), LeftCuts);
        WriteFile(rig.Source("two.txt"), RightCuts);
        // A journal begun before the disk filled up.
        {
            const JournalHomeAt seeded(home.path());
            StoredEntries(journal);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", home.path());
        QProcess full;
        full.setProcessEnvironment(environment);
        const QString seed = QDir(home.path()).filePath("seed");
        QVERIFY(QDir().rename(journal, seed) && QDir().mkpath(journal));
        const QString fill =
            QStringLiteral("mount -t tmpfs -o size=128k tmpfs \"%1\" || exit 97; "
                           "cp \"%2/journal.db\" \"%1/\" && "
                           "dd if=/dev/zero of=\"%1/fill\" bs=1k 2>/dev/null; exec \"$0\" \"$@\"")
                .arg(journal, seed);
        full.start("unshare",
                   QStringList{"--mount", "sh", "-c", fill, BuiltCli(), "upload",
                               rig.Source("one.txt"), rig.Source("two.txt"), "--host", "127.0.0.1",
                               "--port", QString::number(rig.emulator->port())});
        QVERIFY(full.waitForFinished(60000));
        const QString err = QString::fromUtf8(full.readAllStandardError());
        if (full.exitCode() == 97 || err.contains("unshare:"))
            QSKIP("no mount namespace for this user");
        QVERIFY2(full.exitCode() == 0, qPrintable(err));
        QCOMPARE(err.count("the delivery journal"), 1);
        QVERIFY2(err.contains("is full (No space left on device)") ||
                     err.contains("is full (database or disk is full)"),
                 qPrintable(err));
        QCOMPARE(rig.CardFiles(), (QStringList{"ONE", "TWO"}));
    }
};

QTEST_GUILESS_MAIN(TestCliJournal)
#include "test_cli_journal.moc"
