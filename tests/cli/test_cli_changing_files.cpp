// katrel-cli upload and watch with --delete-after against the emulator, while
// the operator saves a cut list again during its upload: the card gets
// exactly the version read before the header, no byte of the newer one
// reaches the controller with it, and the newer one stays on disk (the watch
// sends it later, as any changed file); the operator is told when the card's
// version was read. Unchanged, the file leaves the disk.
#include "support/cli_rig.h"
#include "support/controller_trace.h"
#include "support/racing_save.h"
#include "support/resaved_cut_list.h"
#include "support/watch_process.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

namespace {

const QByteArray Sent = SlowCutList("old");

// The controller acknowledges each line 40 ms late.
const QStringList SlowController{"--ack-delay", "40"};

// The clock time a message ends with: "... read at HH:MM:SS".
QString ReadAtTime(const QString& text) {
    static const QRegularExpression readAt(QStringLiteral("read at (\\d\\d:\\d\\d:\\d\\d)$"));
    return readAt.match(text).captured(1);
}

} // namespace

class TestCliChangingFiles : public QObject {
    Q_OBJECT

  private slots:
    // upload --delete-after: exit status 1 and the file's line on stderr
    // when it changed; the card file OLD1 is never touched.
    void uploadDeleteAfter_data() { AddResaveRows(); }
    void uploadDeleteAfter() {
        QFETCH(Resave, resave);
        const CliRig rig(SlowController, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString path = rig.Source("cut.txt");
        WriteFile(path, Sent);
        const QDateTime started = QDateTime::currentDateTime();

        const auto upload = rig.Start({"upload", path, "--delete-after"});
        QVERIFY(rig.emulator->waitForTrace("recv line", 15000));
        const QByteArray newest = ResaveCutList(path, resave);
        const QDateTime saved = QDateTime::currentDateTime();
        // The trace is taken in while the upload goes: its pipe would fill.
        QVERIFY(AllConnectionsClosed(*rig.emulator, 30000));
        const CliOutcome outcome = upload->Finish();
        QVERIFY(outcome.finished);

        QCOMPARE(CardTraffic(rig.emulator->trace()), UploadedWhole("CUT", {Sent}));
        QCOMPARE(rig.CardFiles(), (QStringList{"CUT", "OLD1"}));
        QCOMPARE(ReadFile(rig.card.filePath("CUT")), Sent);

        if (resave == Resave::Not) {
            QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
            QVERIFY(!QFileInfo::exists(path));
            return;
        }
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(ReadFile(path), newest);
        // The last line says it; the window's message and the progress come before.
        const QString told = outcome.err.section('\n', -2, -2);
        QCOMPARE(told, "katrel-cli: " + path +
                           " changed during its upload: kept on disk; the card has the version "
                           "read at " +
                           ReadAtTime(told));
        QVERIFY2(ClockSecondsBetween(started, saved).contains(ReadAtTime(told)), qPrintable(told));
    }

    // A new version saved over the file the moment the upload's end looks at
    // it to remove it: the version sent leaves the disk and the new one
    // stays, byte for byte, in every run. (Checked by its name and then
    // removed by its name, the new version went in most runs, with exit
    // status 0.)
    void savedOverAsItIsRemoved() {
        for (int run = 1; run <= 20; ++run) {
            const CliRig rig({"--ack-delay", "5"}, {});
            QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
            const QString path = rig.Source("cut.txt");
            WriteFile(path, Sent);

            const auto upload = rig.Start({"upload", path, "--delete-after"});
            QVERIFY(rig.emulator->waitForTrace("recv line", 15000));
            // Armed once the file has been read for its upload.
            const QByteArray newest = SlowCutList("new" + QByteArray::number(run));
            RacingSave save(path, newest, std::chrono::microseconds(0));
            QVERIFY(AllConnectionsClosed(*rig.emulator, 30000));
            const CliOutcome outcome = upload->Finish();
            QVERIFY(outcome.finished);
            QVERIFY(save.Saved());

            const QString inRun = QStringLiteral("run %1: ").arg(run);
            QVERIFY2(ReadFile(path) == newest, qPrintable(inRun + "the new version is lost"));
            QVERIFY2(outcome.exitCode == 0, qPrintable(inRun + outcome.err));
            QCOMPARE(ReadFile(rig.card.filePath("CUT")), Sent);
            QCOMPARE(QDir(rig.source.path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{"cut.txt"});
        }
    }

    // The files of an upload leave the disk after the last one has gone, each
    // held against its disk just then: one saved again while the next goes
    // is kept as well, the next one leaves.
    void savedAgainWhileTheNextFileGoes() {
        const CliRig rig(SlowController, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString first = rig.Source("a.txt");
        const QString next = rig.Source("b.txt");
        const QByteArray nextSent = SlowCutList("next");
        WriteFile(first, Sent);
        WriteFile(next, nextSent);

        const auto upload = rig.Start({"upload", first, next, "--delete-after"});
        QVERIFY(rig.emulator->waitForTrace("recv {<B\\", 15000));
        const QByteArray newest = ResaveCutList(first, Resave::Shortened);
        // The trace is taken in while the upload goes: its pipe would fill.
        QVERIFY(AllConnectionsClosed(*rig.emulator, 30000));
        const CliOutcome outcome = upload->Finish();
        QVERIFY(outcome.finished);

        QCOMPARE(CardTraffic(rig.emulator->trace()),
                 UploadedWhole("A", {Sent}) + UploadedWhole("B", {nextSent}));
        QCOMPARE(rig.CardFiles(), (QStringList{"A", "B", "OLD1"}));
        QCOMPARE(ReadFile(rig.card.filePath("A")), Sent);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(ReadFile(first), newest);
        QVERIFY(!QFileInfo::exists(next));
        const QString told = outcome.err.section('\n', -2, -2);
        QCOMPARE(told, "katrel-cli: " + first +
                           " changed during its upload: kept on disk; the card has the version "
                           "read at " +
                           ReadAtTime(told));
        QCOMPARE(outcome.err.count("katrel-cli: "), 1);
    }

    // The watch tells it on the file's line and sends the newer version on a
    // later round, as any changed file: the card gets it whole, from the
    // disk, and only then does it leave the disk. The grown version's delete
    // command reaches the controller inside a body, as a cut line.
    void watchDeleteAfter_data() { AddResaveRows(); }
    void watchDeleteAfter() {
        QFETCH(Resave, resave);
        const CliRig rig(SlowController, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString path = rig.Source("cut.txt");
        WriteFile(path, Sent);
        const QDateTime started = QDateTime::currentDateTime();

        WatchProcess watch(rig.source.path(), rig.emulator->port(),
                           {"--settle", "0", "--delete-after"});
        QVERIFY(rig.emulator->waitForTrace("recv line", 15000));
        const QByteArray newest = ResaveCutList(path, resave);
        const QDateTime saved = QDateTime::currentDateTime();

        const QString file = QRegularExpression::escape(path);
        const auto deleted = [&](const QByteArray& body) {
            return QRegularExpression(
                QStringLiteral(" deleted %1 as CUT, %2 bytes$").arg(file).arg(body.size()));
        };
        const auto shows = [&](const QRegularExpression& line) {
            return WaitTakingTrace(*rig.emulator,
                                   [&] { return !watch.Lines().filter(line).isEmpty(); });
        };
        const bool changed = resave != Resave::Not;
        if (changed) {
            const QRegularExpression kept(
                QStringLiteral(" confirmed %1 as CUT, %2 bytes; it changed during its upload: "
                               "kept on disk; the card has the version read at "
                               "\\d\\d:\\d\\d:\\d\\d$")
                    .arg(file)
                    .arg(Sent.size()));
            QVERIFY2(shows(kept), qPrintable(watch.ErrorOutput()));
            const QString told = watch.Lines().filter(kept).value(0);
            QVERIFY2(ClockSecondsBetween(started, saved).contains(ReadAtTime(told)),
                     qPrintable(told));
        }
        QVERIFY2(shows(deleted(newest)), qPrintable(watch.ErrorOutput()));
        QVERIFY(watch.Stop(5000));
        QCOMPARE(watch.Lines().size(), changed ? 4 : 3); // watching, ..., stopped
        QVERIFY(AllConnectionsClosed(*rig.emulator));

        QCOMPARE(CardTraffic(rig.emulator->trace()),
                 UploadedWhole("CUT", changed ? QList{Sent, newest} : QList{Sent}));
        QCOMPARE(rig.CardFiles(), (QStringList{"CUT", "OLD1"}));
        QCOMPARE(ReadFile(rig.card.filePath("CUT")), newest);
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestCliChangingFiles)
#include "test_cli_changing_files.moc"
