// Two katrel-cli on one machine against one controller on 127.0.0.1: the
// second gives up at once with exit 4 and the first one named, or waits with
// --wait and then runs; the lock of one that died is taken over; programs
// started with and without a runtime folder, naming the controller by
// address or as "localhost", meet at one lock. The loser never reaches the
// controller, so it empties no card. The run keeps its locks in a home of its
// own.
#include "link/controller_lock.h"
#include "support/cli_rig.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Long enough, at the emulator's pace below, to be under way when the second
// program starts.
const QByteArray SlowCutList = QByteArray("1 a\r\n").repeated(40);
const QStringList SlowController{"--ack-delay", "50"};

// A slow controller with OLD1 on its card, and two cut lists: the first
// program's long one and the second's short one.
struct TwoPrograms : CliRig {
    TwoPrograms() : CliRig(SlowController, {"OLD1"}) {
        WriteFile(Source("first.txt"), SlowCutList);
        WriteFile(Source("second.txt"), "1 b\r\n");
    }

    // Starts the first program's upload without waiting for it; true once
    // the controller has its upload header, the lock held by then.
    bool StartFirst() {
        first.start(BuiltCli(), {"upload", Source("first.txt"), "--host", "127.0.0.1", "--port",
                                 QString::number(emulator->port())});
        return first.waitForStarted(10000) && emulator->waitForTrace("recv {<", 15000);
    }

    // Since when the first program holds the controller, as katrel-cli
    // tells it.
    QString FirstSince() const {
        const auto holder = ControllerLock::OtherHolderAt("127.0.0.1", emulator->port());
        return holder ? holder->since.toLocalTime().toString("yyyy-MM-dd HH:mm:ss") : QString();
    }

    QProcess first;
};

} // namespace

class TestCliControllerLock : public QObject {
    Q_OBJECT

  private slots:
    void secondProgramRefusedOrWaits_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no wait: exit 4") << QStringList() << 4;
        QTest::newRow("--wait until the first is done") << QStringList{"--wait", "60"} << 0;
    }
    void secondProgramRefusedOrWaits() {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        TwoPrograms rig;
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QVERIFY(rig.StartFirst());
        QProcess& first = rig.first;
        const qint64 firstPid = first.processId();
        const QString firstSince = rig.FirstSince();
        const CliOutcome second =
            rig.Run(QStringList{"upload", "--delete-before", rig.Source("second.txt")} + options);
        QVERIFY(second.finished);
        QCOMPARE(second.exitCode, exitCode);
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);

        if (exitCode == 4) {
            QCOMPARE(second.err, QStringLiteral("katrel-cli: the controller is in use by "
                                                "katrel-cli, pid %1, since %2\n")
                                     .arg(firstPid)
                                     .arg(firstSince));
            // It never connected: the card keeps what it had.
            QCOMPARE(rig.emulator->countTrace("recv {GN}"), 1);
            QCOMPARE(rig.CardFiles(), (QStringList{"FIRST", "OLD1"}));
        } else {
            // It connected only after the first had ended and emptied the card then.
            QVERIFY2(second.err.isEmpty() || !second.err.contains("in use"),
                     qPrintable(second.err));
            QCOMPARE(rig.CardFiles(), QStringList{"SECOND"});
            QCOMPARE(ReadFile(rig.card.filePath("SECOND")), QByteArray("1 b\r\n"));
        }
    }

    // A katrel-cli killed in the middle of its upload leaves its lock file
    // behind; the next program takes it over at once.
    void lockOfAKilledProgramTakenOver() {
        TwoPrograms rig;
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QVERIFY(rig.StartFirst());
        rig.first.kill();
        QVERIFY(rig.first.waitForFinished(10000));
        QVERIFY(QFile::exists(ControllerLock::PathFor("127.0.0.1", rig.emulator->port())));

        const CliOutcome second = rig.Run({"upload", rig.Source("second.txt")});
        QVERIFY(second.finished);
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QVERIFY(rig.CardFiles().contains("SECOND"));
        // Released at the end of the command.
        QVERIFY(!QFile::exists(ControllerLock::PathFor("127.0.0.1", rig.emulator->port())));
    }

    // A watch that cron started has no runtime folder; a program from the
    // desktop has one, and may name the controller "localhost": all of them
    // meet at one lock. The first one's upload completes; the others are
    // refused, naming the holder, and never reach the controller.
    void programsStartedAnyHowMeetAtOneLock() {
        TwoPrograms rig;
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QProcessEnvironment cron = QProcessEnvironment::systemEnvironment();
        cron.remove("XDG_RUNTIME_DIR");
        rig.first.setProcessEnvironment(cron);
        QVERIFY(rig.StartFirst());
        const qint64 firstPid = rig.first.processId();
        const QString firstSince = rig.FirstSince();
        QVERIFY(!firstSince.isEmpty());

        QTemporaryDir desktopRuntime; // this program's and the second's
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(desktopRuntime.path()));
        ControllerLock named("localhost", rig.emulator->port());
        const auto holder = named.OtherHolder();
        QVERIFY(holder);
        QCOMPARE(holder->pid, firstPid);
        QCOMPARE(holder->program, QStringLiteral("katrel-cli"));
        QVERIFY(!named.Take(0ms));
        const CliOutcome second = rig.Run({"upload", "--delete-before", rig.Source("second.txt")});
        QVERIFY(second.finished);
        QCOMPARE(second.exitCode, 4);
        QCOMPARE(second.err, QStringLiteral("katrel-cli: the controller is in use by katrel-cli, "
                                            "pid %1, since %2\n")
                                 .arg(firstPid)
                                 .arg(firstSince));

        QVERIFY(rig.first.waitForFinished(30000));
        QCOMPARE(rig.first.exitCode(), 0);
        QCOMPARE(rig.CardFiles(), (QStringList{"FIRST", "OLD1"}));
        QCOMPARE(ReadFile(rig.card.filePath("FIRST")), SlowCutList);

        // Held as "localhost", the lock keeps out a program given 127.0.0.1.
        QVERIFY(named.Take(0ms));
        const CliOutcome third = rig.Run({"upload", rig.Source("second.txt")});
        QVERIFY(third.finished);
        QCOMPARE(third.exitCode, 4);
        QVERIFY2(third.err.startsWith(QStringLiteral("katrel-cli: the controller is in use by "
                                                     "%1, pid %2, since ")
                                          .arg(QCoreApplication::applicationName())
                                          .arg(QCoreApplication::applicationPid())),
                 qPrintable(third.err));
        QCOMPARE(rig.emulator->countTrace("recv {GN}"), 1);
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // A home where the state folder cannot be made (a file in its place,
    // which stops root too): the command says so, with the folder and the
    // system's reason, at once and with --wait alike, as no link (exit 3),
    // and never reaches the controller; nothing claims another program.
    void stateFolderThatCannotBeMade_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("no wait") << QStringList();
        QTest::newRow("--wait") << QStringList{"--wait", "5"};
    }
    void stateFolderThatCannotBeMade() {
        QFETCH(QStringList, options);
        const CliRig rig({}, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QTemporaryDir home;
        const QString folder = home.filePath(".local/state/katrel");
        WriteFile(folder, "not a folder");
        const QByteArray ownHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const CliOutcome outcome = rig.Run(QStringList{"delete-all"} + options);
        qputenv("HOME", ownHome);

        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 3);
        QCOMPARE(outcome.err, QStringLiteral("katrel-cli: cannot lock the controller for this "
                                             "program: %1: %2\n")
                                  .arg(folder, qt_error_string(ENOTDIR)));
        QVERIFY2(outcome.elapsedMs < 3000, qPrintable(QString::number(outcome.elapsedMs)));
        QCOMPARE(rig.emulator->countTrace("recv {GN}"), 0);
        QCOMPARE(rig.CardFiles(), QStringList{"OLD1"});
    }
};

int main(int argc, char* argv[]) {
    // The programs it starts take this home with them.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QCoreApplication application(argc, argv);
    TestCliControllerLock test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_cli_controller_lock.moc"
