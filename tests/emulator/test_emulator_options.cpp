// The emulator's command line, where it listens, and how it stops.

#include "emulator/raw_client.h"
#include "support/emulator_process.h"
#include "support/loopback_listener.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

class TestEmulatorOptions : public QObject {
    Q_OBJECT

  private slots:
    void rejectsUnusableOptions_data();
    void rejectsUnusableOptions();
    void listensOnLoopbackOnly();
    void fixedPort();
    void stopsCleanlyOnSignal_data();
    void stopsCleanlyOnSignal();
};

void TestEmulatorOptions::rejectsUnusableOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");

    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "--frobnicate";
    QTest::newRow("missing value") << QStringList{"--port"} << "--port";
    QTest::newRow("port out of range") << QStringList{"--port", "70000"} << "--port";
    QTest::newRow("firmware not a number") << QStringList{"--firmware", "8O"} << "--firmware";
    QTest::newRow("accuracy over 32 bits")
        << QStringList{"--accuracy", "2147483648"} << "--accuracy";
    QTest::newRow("status over 254") << QStringList{"--status", "255"} << "--status";
    QTest::newRow("file status without =")
        << QStringList{"--file-status", "CUT01"} << "--file-status";
    QTest::newRow("reply letter in a value") << QStringList{"--min", "1M"} << "--min";
    QTest::newRow("reply end in a value") << QStringList{"--serial", "12_3"} << "--serial";
    QTest::newRow("not a reply letter") << QStringList{"--bad", "X=1"} << "--bad";
    QTest::newRow("free and capacity")
        << QStringList{"--free", "5", "--capacity", "6"} << "--capacity";
    QTest::newRow("value on a switch") << QStringList{"--split=yes"} << "--split";
    QTest::newRow("negative byte count")
        << QStringList{"--stop-reading-after", "-1"} << "--stop-reading-after";
    QTest::newRow("down time with a unit") << QStringList{"--down-for", "2s"} << "--down-for";
    QTest::newRow("down time over an hour") << QStringList{"--down-for=3600001"} << "--down-for";
}

void TestEmulatorOptions::rejectsUnusableOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    QProcess process;
    process.start(QStringLiteral(KATREL_EMULATOR_PATH), arguments);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray()); // never got as far as a port
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(named));
}

// The listening socket as the kernel lists it: bound to 127.0.0.1, nothing wider.
void TestEmulatorOptions::listensOnLoopbackOnly() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    QFile table("/proc/net/tcp");
    QVERIFY(table.open(QIODevice::ReadOnly));
    const QByteArray port =
        QByteArray::number(emulator.port(), 16).toUpper().rightJustified(4, '0');
    QByteArrayList listening;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const auto fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1].endsWith(':' + port) && fields[3] == "0A")
            listening << fields[1];
    }
    QCOMPARE(listening, QByteArrayList{"0100007F:" + port});
}

void TestEmulatorOptions::fixedPort() {
    // A port that was free a moment ago.
    const QString port = QString::number(LoopbackListener().Port());
    QProcess process;
    process.start(QStringLiteral(KATREL_EMULATOR_PATH), {"--port", port});
    QVERIFY(process.waitForReadyRead(5000));
    QCOMPARE(process.readLine(), ("port " + port + '\n').toLatin1());

    RawClient client;
    QVERIFY(client.connectTo(port.toUShort()));
    QCOMPARE(client.ask("{GN}"), QByteArray("N1234_\r\n"));
    process.terminate();
    QVERIFY(process.waitForFinished(3000));
}

void TestEmulatorOptions::stopsCleanlyOnSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

// Even with a program connected and an upload under way: exit 0, temporary card gone.
void TestEmulatorOptions::stopsCleanlyOnSignal() {
    QFETCH(int, signal);
    EmulatorProcess emulator;
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));
    client.send("{<CUT\\100\\}1 x 1\r\n");
    QCOMPARE(client.readReply(), QByteArray("E_\r\n"));
    const QStringList cardLines = emulator.trace().filter(QRegularExpression("^card "));
    QCOMPARE(cardLines.size(), 1);
    const QString card = cardLines.first().mid(5);
    QVERIFY(QDir(card).exists());

    ::kill(static_cast<pid_t>(emulator.process().processId()), signal);
    QVERIFY(emulator.process().waitForFinished(3000));
    QCOMPARE(emulator.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(emulator.process().exitCode(), 0);
    QVERIFY(!QDir(card).exists());
    QVERIFY(client.waitForClosed());
}

QTEST_GUILESS_MAIN(TestEmulatorOptions)
#include "test_emulator_options.moc"
