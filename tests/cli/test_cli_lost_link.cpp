// katrel-cli when the link goes: the controller drops the connection while
// an upload waits for an acknowledgement, answers its handshake with a
// value that is not a number, or with a reply that never ends. The command
// ends at once and says why.
#include "support/cli_rig.h"
#include "support/endless_reply_peer.h"
#include "support/resident_memory.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

using namespace std::chrono_literals;

class TestCliLostLink : public QObject {
    Q_OBJECT

  private slots:
    // Firmware 80, the third line's acknowledgement never comes and the
    // controller reboots meanwhile: the upload ends with the link's error
    // well within the acknowledgement bound, and the file stays on disk.
    void dropWhileWaitingForAnAcknowledgement() {
        const CliRig rig({"--firmware", "80", "--ack-limit", "2"}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString path = rig.Source("cut.txt");
        WriteFile(path, "1 a\r\n2 b\r\n3 c\r\n4 d\r\n");

        QProcess cli;
        cli.start(BuiltCli(), {"upload", path, "--delete-after", "--host", "127.0.0.1", "--port",
                               QString::number(rig.emulator->port())});
        QVERIFY(rig.emulator->waitForTrace("hold E_", 15000));
        QVERIFY(rig.emulator->reboot());
        QElapsedTimer sinceDrop;
        sinceDrop.start();
        QVERIFY(cli.waitForFinished(20000));
        const qint64 toldAfter = sinceDrop.elapsed();
        qInfo("told %lld ms after the drop", toldAfter);

        // The acknowledgement bound is 10 s; busy cores may slow the rest.
        QVERIFY2(toldAfter < 5000, qPrintable(QString::number(toldAfter)));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY2(err.contains("the link to the controller went down: the controller closed it"),
                 qPrintable(err));
        QVERIFY(!err.contains("did not acknowledge"));
        QVERIFY(QFileInfo::exists(path));
    }

    // A reply of the handshake, or the free-space reply after it, that is
    // not a number ends the connection: the command names the reply and its
    // text at once instead of waiting out the handshake's bound.
    void replyThatIsNotANumber_data() {
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("told");
        QTest::newRow("firmware, letters") << "V=abc"
                                           << "its firmware reply \"Vabc\" that is not a number "
                                              "('abc' is not a valid integer value)";
        QTest::newRow("firmware, trailing space") << "V=80 "
                                                  << "its firmware reply \"V80 \"";
        QTest::newRow("accuracy, a fraction") << "D=80.5"
                                              << "its accuracy reply \"D80.5\"";
        QTest::newRow("minimum, letters") << "M=abc"
                                          << "its minimum reply \"Mabc\" that is not a number "
                                             "('abc' is not a valid integer value)";
        QTest::newRow("minimum, empty") << "M="
                                        << "its minimum reply \"M\" that is not a number "
                                           "('' is not a valid integer value)";
        QTest::newRow("free space, overflow") << "Q=99999999999999999999"
                                              << "its free-space reply \"Q99999999999999999999\"";
    }
    void replyThatIsNotANumber() {
        QFETCH(QString, bad);
        QFETCH(QString, told);
        const CliRig rig({"--firmware", "80", "--bad", bad}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));

        const CliOutcome outcome = rig.Run({"info", "--timeout", "20"});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY2(outcome.err.contains("the controller sent " + told), qPrintable(outcome.err));
        QVERIFY2(outcome.elapsedMs < 10000, qPrintable(QString::number(outcome.elapsedMs)));
    }

    // Firmware 80 reports its free space; a controller that never answers
    // that query fails the command, named, once the handshake's bound is
    // out, instead of running it without the figure.
    void freeSpaceThatNeverComes() {
        const CliRig rig({"--firmware", "80", "--withhold", "Q"}, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));

        const CliOutcome outcome = rig.Run({"list", "--timeout", "2"});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 3);
        QCOMPARE(outcome.out, QString());
        QCOMPARE(outcome.err, QStringLiteral("katrel-cli: 127.0.0.1:%1 did not report its free "
                                             "space within 2 s\n")
                                  .arg(rig.emulator->port()));
        QVERIFY(rig.emulator->countTrace("hold Q_") >= 1);
    }

    // A controller that answers the serial number query with a reply that
    // never ends: the command ends with a bad reply, holding no more memory
    // than it did before the reply began.
    void replyThatNeverEnds() {
        // Under AddressSanitizer freed memory waits in its quarantine: the
        // bound is wider there, and still far below the 168 MB an unbounded
        // reply reached.
        constexpr qint64 GrowthBoundKiB = UnderAddressSanitizer ? 32 * 1024 : 4096;
        EndlessReplyPeer peer(300ms);
        RunningCli cli({"info", "--timeout", "20", "--host", "127.0.0.1", "--port",
                        QString::number(peer.Port())});
        QVERIFY(QTest::qWaitFor([&] { return peer.Asked(); }, 10000));
        const qint64 before = ResidentKiB(cli.Pid());
        qint64 most = before;
        // Sampled until it has ended (a process that has ended has none).
        for (int look = 0; look < 3000; ++look, QThread::msleep(10)) {
            const qint64 now = ResidentKiB(cli.Pid());
            if (now < 0)
                break;
            most = std::max(most, now);
        }
        const CliOutcome outcome = cli.Finish();
        qInfo("katrel-cli held %lld KiB before the reply, %lld KiB at most during it", before,
              most);
        QVERIFY(before > 0);
        QVERIFY2(most - before < GrowthBoundKiB, qPrintable(QString::number(most - before)));
        QVERIFY(peer.Over());
        QVERIFY(peer.EndedByProgram());
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY2(outcome.err.contains("the controller sent a reply longer than 256 bytes, which "
                                      "no valid reply is: \"N777"),
                 qPrintable(outcome.err));
        // The reply shown is the part kept, within the bound.
        QVERIFY2(outcome.err.section(QLatin1Char('"'), 1, 1).size() <= 256,
                 qPrintable(outcome.err));
    }
};

QTEST_GUILESS_MAIN(TestCliLostLink)
#include "test_cli_lost_link.moc"
