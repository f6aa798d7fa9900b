// The lock that keeps two Katrel programs of one machine off one controller:
// one lock file per controller, however its address is written; another
// program that holds it is named; the lock of one that died is taken over;
// a transfer inside another keeps the outer one's hold; the window's watch
// tells when another program takes it. The other program is this test run
// again as a child that takes the lock (support/lock_holding_program.h).
#include "link/controller_lock.h"
#include "link/controller_lock_watch.h"
#include "support/lock_holding_program.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A port number of this run's own, so that parallel runs do not meet.
int32_t TestPort() {
    return int32_t(40000 + QCoreApplication::applicationPid() % 20000);
}

} // namespace

class TestControllerLock : public QObject {
    Q_OBJECT

  private slots:
    void onePathPerController_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("sameAs");
        QTest::addColumn<int>("samePort");
        QTest::addColumn<bool>("same");
        QTest::newRow("zeros in the groups")
            << QByteArray("192.168.000.106") << 23 << QByteArray("192.168.0.106") << 23 << true;
        QTest::newRow("another port")
            << QByteArray("192.168.0.106") << 23 << QByteArray("192.168.0.106") << 24 << false;
        QTest::newRow("another address")
            << QByteArray("192.168.0.106") << 23 << QByteArray("192.168.0.107") << 23 << false;
        QTest::newRow("name in other case")
            << QByteArray("Roller.Local") << 23 << QByteArray("roller.local") << 23 << true;
    }
    void onePathPerController() {
        QFETCH(QByteArray, host);
        QFETCH(int, port);
        QFETCH(QByteArray, sameAs);
        QFETCH(int, samePort);
        QFETCH(bool, same);
        const QString path = ControllerLock::PathFor(host, port);
        QCOMPARE(path == ControllerLock::PathFor(sameAs, samePort), same);
        QVERIFY(QFileInfo(QFileInfo(path).path()).isDir());
    }

    // Another program has the controller: it is named, this one cannot take
    // the lock, and a transfer is refused. Once that program has died, its
    // lock is taken over at once.
    void anotherProgramHoldsUntilItDies() {
        LockHoldingProgram other(TestPort());
        QVERIFY(other.Held());
        ControllerLock lock("127.0.0.1", TestPort());
        const auto holder = lock.OtherHolder();
        QVERIFY(holder);
        QCOMPARE(holder->pid, other.Pid());
        QCOMPARE(holder->program, QStringLiteral("test_controller_lock"));
        QVERIFY(!lock.Take(0ms));
        QVERIFY(!lock.Held());
        QVERIFY(TransferLock(lock).Refused());

        other.Kill();
        QVERIFY(QFile::exists(lock.Path())); // left behind
        QVERIFY(!lock.OtherHolder());
        QVERIFY(lock.Take(0ms));
        QVERIFY(!lock.OtherHolder()); // this program's own hold
        lock.Release();
        QVERIFY(!QFile::exists(lock.Path()));
    }

    // The watch tells of another program's take as the lock folder changes,
    // not of this program's own hold nor of a release.
    void watchTellsOfAnotherProgramsTake() {
        int taken = 0;
        ControllerLockWatch watch([&] { ++taken; });
        watch.Watch("127.0.0.1", TestPort());
        {
            ControllerLock own("127.0.0.1", TestPort());
            QVERIFY(own.Take(0ms));
            QTest::qWait(300);
        }
        QTest::qWait(300);
        QCOMPARE(taken, 0);

        LockHoldingProgram other(TestPort());
        QVERIFY(other.Held());
        QTRY_VERIFY_WITH_TIMEOUT(taken > 0, 5000);
        const int whileHeld = taken;
        QVERIFY(other.Release());
        QTest::qWait(300);
        QCOMPARE(taken, whileHeld);
    }

    // The folder tells of a lock file as it is created, before its program
    // has written its name into it: the watch looks again until it has.
    void watchWaitsForTheLockFileToBeWritten() {
        const int32_t writtenPort = TestPort() + 1;
        LockHoldingProgram other(writtenPort);
        QVERIFY(other.Held());
        QFile written(ControllerLock::PathFor("127.0.0.1", writtenPort));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray holderLines = written.readAll();

        int taken = 0;
        ControllerLockWatch watch([&] { ++taken; });
        watch.Watch("127.0.0.1", TestPort());
        QFile being(ControllerLock::PathFor("127.0.0.1", TestPort()));
        QVERIFY(being.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        QTest::qWait(100);
        QCOMPARE(taken, 0);
        being.write(holderLines); // names the other program, still running
        being.close();
        QTRY_VERIFY_WITH_TIMEOUT(taken > 0, 5000);
        QVERIFY(being.remove());
    }

    // An upload lets the window handle its messages, so a second transfer
    // may start inside it: refused by the card session, never by the lock,
    // and the outer transfer keeps the lock until it ends.
    void transferInsideAnotherKeepsTheHold() {
        ControllerLock lock("127.0.0.1", TestPort());
        {
            const TransferLock outer(lock);
            QVERIFY(!outer.Refused());
            {
                const TransferLock inner(lock);
                QVERIFY(!inner.Refused());
            }
            QVERIFY(lock.Held());
        }
        QVERIFY(!lock.Held());
        QVERIFY(!QFile::exists(lock.Path()));
    }
};

int main(int argc, char* argv[]) {
    if (const int held = HoldLockIfAsked(argc, argv); held >= 0)
        return held;
    QCoreApplication application(argc, argv);
    TestControllerLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_controller_lock.moc"
