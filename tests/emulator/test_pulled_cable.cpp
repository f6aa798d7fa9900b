// The cable to the controller pulled while the program is idle: every packet
// lost, no FIN, no RST. The link's keep-alive notices it and the reconnect
// schedule takes over once the cable is back. Runs in a network namespace of
// its own, as root; says why when it cannot.
#include "link/device_link.h"
#include "support/emulator_process.h"
#include "support/pulled_cable.h"

#include <QElapsedTimer>
#include <QTest>

class TestPulledCable : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (const auto reason = PulledCable::EnterOwnNamespace())
            QSKIP(qPrintable(*reason));
    }

    void idleLinkNoticedDownAndBackAfterTheCable() {
        EmulatorProcess emulator({"--firmware", "80"});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        DeviceLink link;
        link.Open("127.0.0.1", emulator.port());
        QVERIFY(QTest::qWaitFor([&] { return link.Ready(); }, 10000));

        QVERIFY(PulledCable::Pull(emulator.port()));
        QElapsedTimer sincePulled;
        sincePulled.start();
        QVERIFY(QTest::qWaitFor([&] { return !link.Up(); }, 40000));
        const qint64 downAfter = sincePulled.elapsed();
        qInfo("down %lld ms after the cable was pulled", downAfter);
        // Keep-alive: 5 s idle, then 3 probes 1 s apart.
        QVERIFY2(downAfter >= 5000 && downAfter < 15000, qPrintable(QString::number(downAfter)));
        // Told as the keep-alive's finding, not as the controller's close.
        const LinkFault down = link.LastFault().value_or(LinkFault{});
        QCOMPARE(int(down.kind), int(LinkFaultKind::LinkLost));
        QCOMPARE(int(down.drop), int(LinkDrop::NoKeepAlive));

        QVERIFY(PulledCable::PlugIn());
        QElapsedTimer sincePlugged;
        sincePlugged.start();
        QVERIFY(QTest::qWaitFor([&] { return link.Ready(); }, 40000));
        const qint64 readyAfter = sincePlugged.elapsed();
        qInfo("ready %lld ms after the cable was back", readyAfter);
        // The longest pause, a connect and the handshake; busy cores may add.
        QVERIFY2(readyAfter < 20000, qPrintable(QString::number(readyAfter)));
        QCOMPARE(link.ConnectionCount(), uint64_t(2));
    }
};

QTEST_GUILESS_MAIN(TestPulledCable)
#include "test_pulled_cable.moc"
