// SIGINT and SIGTERM in the middle of katrel-cli's upload to a slow
// controller: the upload is abandoned at its next line, the program ends at
// once with its own exit status and word, the file stays on disk as it was,
// the card keeps nothing of it, and the delivery journal says it failed.
#include "cli/exit_status.h"
#include "support/cli_rig.h"
#include "support/loopback_cli_copy.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <signal.h>

namespace {

// 200 lines: at 50 ms an acknowledgement the upload takes ten seconds.
QByteArray SlowCutList() {
    QByteArray content;
    for (int i = 1; i <= 200; ++i)
        content += QByteArray::number(i) + " slow cut " + QByteArray::number(i * 7) + "\r\n";
    return content;
}

// The journal's entries for the file at `path`, as katrel-cli prints them.
QList<QJsonObject> JournalOf(const CliRig& rig, const QString& path) {
    const LoopbackCliCopy cli(rig.emulator->port());
    const CliOutcome printed = RunCli({"journal", "--json", "--file", path}, cli.Program());
    QList<QJsonObject> entries;
    for (const QString& line : printed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        entries.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return entries;
}

} // namespace

class TestCliStop : public QObject {
    Q_OBJECT

  private slots:
    void stoppedInTheMiddleOfAnUpload_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void stoppedInTheMiddleOfAnUpload() {
        QFETCH(int, signal);
        const CliRig rig({"--ack-delay", "50"}, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QByteArray content = SlowCutList();
        const QString path = rig.Source("slow.txt");
        WriteFile(path, content);
        const auto upload = rig.Start({"upload", path, "--delete-after"});
        QVERIFY(upload->WaitForError("slow.txt 10%", 15000));

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QCOMPARE(::kill(pid_t(upload->Pid()), signal), 0);
        const CliOutcome outcome = upload->Finish();
        const qint64 endedAfter = sinceSignal.elapsed();

        QVERIFY2(outcome.finished, "ended by the signal, not by itself");
        QVERIFY2(endedAfter < 1000, qPrintable(QString("%1 ms").arg(endedAfter)));
        QCOMPARE(outcome.exitCode, int(ExitStopped));
        QVERIFY2(outcome.err.endsWith("katrel-cli: stopped: the transfer was abandoned, its file "
                                      "kept on disk\n"),
                 qPrintable(outcome.err));
        QCOMPARE(ReadFile(path), content);
        QVERIFY(rig.emulator->waitForTrace("drop \"SLOW\"", 5000));
        QCOMPARE(rig.CardFiles(), QStringList{"OLD1"});

        const QList<QJsonObject> journal = JournalOf(rig, path);
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal[0]["outcome"].toString(), QString("failed"));
        QCOMPARE(journal[0]["detail"].toString(), QString("cancelled"));
        QCOMPARE(journal[0]["card"].toString(), QString("SLOW"));
    }
};

QTEST_MAIN(TestCliStop)
#include "test_cli_stop.moc"
