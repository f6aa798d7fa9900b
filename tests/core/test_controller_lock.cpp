// The lock that keeps two Katrel programs of one machine off one controller:
// one lock file per controller, however its address is written; another
// program that holds it is named; the lock of one that died is taken over;
// a transfer inside another keeps the outer one's hold. The other program is
// this test run again as a child that takes the lock and waits to be killed.
#include "link/controller_lock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

const QString HoldArgument = QStringLiteral("--hold-controller-lock");

// The child's part: takes the lock of the port given, says so, and waits.
int HoldLock(int32_t port) {
    ControllerLock lock("127.0.0.1", port);
    if (!lock.Take(0ms))
        return 1;
    std::puts("held");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

// A port number of this run's own, so that parallel runs do not meet.
int32_t TestPort() {
    return int32_t(40000 + QCoreApplication::applicationPid() % 20000);
}

class HoldingProgram {
  public:
    HoldingProgram() {
        process_.start(QCoreApplication::applicationFilePath(),
                       {HoldArgument, QString::number(TestPort())});
        held_ = process_.waitForReadyRead(20000) && process_.readLine().trimmed() == "held";
    }
    ~HoldingProgram() { Kill(); }
    bool Held() const { return held_; }
    qint64 Pid() const { return process_.processId(); }
    void Kill() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(10000);
    }

  private:
    QProcess process_;
    bool held_ = false;
};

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
        HoldingProgram other;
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
    QCoreApplication application(argc, argv);
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == HoldArgument)
        return HoldLock(QString::fromLocal8Bit(argv[2]).toInt());
    TestControllerLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_controller_lock.moc"
