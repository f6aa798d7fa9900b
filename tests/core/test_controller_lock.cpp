// The lock that keeps two Katrel programs of one machine off one controller:
// one lock file per controller, however its address is written, in the
// user's own folder; another program that holds it is named, and a look
// leaves it its hold; the lock of one that died, and a file that names
// nobody, is taken over; a transfer inside another keeps the outer one's
// hold; the window's watch tells when another program takes it. The other
// program is this test run again as a child that takes the lock
// (support/lock_holding_program.h). The run keeps its locks in a home of
// its own, with no runtime folder.
#include "link/controller_lock.h"
#include "link/controller_lock_watch.h"
#include "link/link_fault.h"
#include "support/lock_holding_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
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
            << QByteArray("Roller.LocalHost") << 23 << QByteArray("roller.localhost") << 23 << true;
        QTest::newRow("localhost")
            << QByteArray("localhost") << 23 << QByteArray("127.0.0.1") << 23 << true;
        QTest::newRow("a loopback name in capitals") << QByteArray(" Roller.LOCALHOST ") << 23
                                                     << QByteArray("127.000.000.001") << 23 << true;
        QTest::newRow("localhost, another port")
            << QByteArray("localhost") << 23 << QByteArray("127.0.0.1") << 24 << false;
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

    // The user's own folder, made for the user alone and kept so.
    void folderIsTheUsersOwn() {
        const QString folder = QFileInfo(ControllerLock::PathFor("127.0.0.1", TestPort())).path();
#ifdef Q_OS_WIN
        QCOMPARE(folder, QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA")) +
                             QStringLiteral("/Katrel"));
#else
        QCOMPARE(folder, qEnvironmentVariable("HOME") + QStringLiteral("/.local/state/katrel"));
        const auto othersMay = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(folder) & othersMay, QFile::Permissions());
        QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther |
                                                  QFile::ExeOther | QFile::ReadGroup));
        ControllerLock lock("127.0.0.1", TestPort());
        QVERIFY(lock.Take(0ms));
        QCOMPARE(QFile::permissions(folder) & othersMay, QFile::Permissions());
#endif
    }

    // No lock can be made: a file where the state folder or the lock file
    // should be (which fails as root too). The take says so with the path
    // and the system's reason, at once and also when asked to wait, instead
    // of taking it for another program's hold; once the path is clear the
    // lock is taken again.
    void lockThatCannotBeMadeIsToldAsThat_data() {
        QTest::addColumn<bool>("inPlaceOfFolder");
        QTest::newRow("a file where the folder should be") << true;
        QTest::newRow("a folder where the lock file should be") << false;
    }
    void lockThatCannotBeMadeIsToldAsThat() {
        QFETCH(bool, inPlaceOfFolder);
        ControllerLock lock("127.0.0.1", TestPort());
        const QString folder = QFileInfo(lock.Path()).path();
        const QString blocked = inPlaceOfFolder ? folder : lock.Path();
        QVERIFY(QDir(folder).removeRecursively());
        if (inPlaceOfFolder)
            QVERIFY(QFile(blocked).open(QIODevice::WriteOnly));
        else
            QVERIFY(QDir().mkpath(blocked));
        {
            const auto clear = qScopeGuard([&] {
                QFile::remove(blocked);
                QDir(blocked).removeRecursively();
            });
            for (const auto wait : {0ms, 500ms}) {
                QElapsedTimer took;
                took.start();
                try {
                    lock.Take(wait);
                    QFAIL("taken");
                } catch (const LinkFailure& failure) {
                    QCOMPARE(int(failure.Kind()), int(LinkFaultKind::LockUnavailable));
                    QVERIFY(failure.Fault().lock);
                    QCOMPARE(failure.Fault().lock->path, blocked);
                    QVERIFY(!failure.Fault().lock->reason.isEmpty());
#ifndef Q_OS_WIN
                    QCOMPARE(failure.Fault().lock->reason,
                             qt_error_string(inPlaceOfFolder ? ENOTDIR : EISDIR));
#endif
                }
                // Neither another program's look nor the wait was waited out.
                QVERIFY2(took.elapsed() < 300, qPrintable(QString::number(took.elapsed())));
                QVERIFY(!lock.Held());
            }
            QVERIFY(!lock.OtherHolder());
        }
        QVERIFY(lock.Take(0ms));
        lock.Release();
    }

    // Another program has the controller: it is named with since when, this
    // one cannot take the lock however often it looks, and a transfer is
    // refused. Once that program has died, its lock is taken over at once.
    void anotherProgramHoldsUntilItDies() {
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        LockHoldingProgram other(TestPort());
        QVERIFY(other.Held());
        ControllerLock lock("127.0.0.1", TestPort());
        const auto holder = lock.OtherHolder();
        QVERIFY(holder);
        QCOMPARE(holder->pid, other.Pid());
        QCOMPARE(holder->program, QStringLiteral("test_controller_lock"));
        QVERIFY(holder->since >= before);
        QVERIFY(holder->since <= QDateTime::currentDateTimeUtc());
        for (int look = 0; look < 20; ++look)
            QCOMPARE(lock.OtherHolder().value_or(LockHolder{}).pid, other.Pid());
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
        ControllerLockWatch watch([&](const LockHolder&) { ++taken; });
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

    // The folder tells of a lock file as it is made, before its program has
    // locked it: the watch looks again until it has.
    void watchWaitsForTheLockFileToBeLocked() {
        const int32_t writtenPort = TestPort() + 1;
        LockHoldingProgram other(writtenPort);
        QVERIFY(other.Held());
        LockFile written;
        QCOMPARE(written.Open(ControllerLock::PathFor("127.0.0.1", writtenPort)),
                 LockFile::Opened::Yes);
        const QByteArray holderLines = written.Read();

        int taken = 0;
        ControllerLockWatch watch([&](const LockHolder&) { ++taken; });
        watch.Watch("127.0.0.1", TestPort());
        LockFile being; // as another program makes it
        QVERIFY(being.Create(ControllerLock::PathFor("127.0.0.1", TestPort())));
        QTest::qWait(100);
        QCOMPARE(taken, 0);
        QVERIFY(being.TryLock());
        QVERIFY(being.Write(holderLines)); // names the other program, still running
        QTRY_VERIFY_WITH_TIMEOUT(taken > 0, 5000);
        being.Remove();
    }

    // A lock file that names nobody and that no program holds locks nobody
    // out: it is taken over, and names this program then.
    void fileNamingNobodyTakenOver_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");
        QTest::newRow("empty: a crash while writing") << QByteArray() << true;
        QTest::newRow("garbage") << QByteArray("\xff\0garbage\n\n-7\n", 14) << true;
        QTest::newRow("a holder that ended")
            << QByteArray("2147483000\nkatrel-cli\n2026-01-01T00:00:00.000Z\n") << true;
#ifndef Q_OS_WIN // a file's permissions keep other users out on Linux only
        QTest::newRow("unreadable") << QByteArray("1\nkatrel\n") << false;
#endif
    }
    void fileNamingNobodyTakenOver() {
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        ControllerLock lock("127.0.0.1", TestPort());
        {
            QFile left(lock.Path());
            QVERIFY(left.open(QIODevice::WriteOnly | QIODevice::NewOnly));
            QCOMPARE(left.write(content), content.size());
        }
        if (!readable)
            QVERIFY(QFile::setPermissions(lock.Path(), QFile::Permissions()));
        QVERIFY(!lock.OtherHolder());
        QVERIFY(lock.Take(0ms));
        QVERIFY(!lock.OtherHolder());
        LockFile look;
        QCOMPARE(look.Open(lock.Path()), LockFile::Opened::Yes);
        // The executable's name as the system gives it: with ".exe" on Windows.
        QVERIFY2(look.Read().startsWith(QByteArray::number(QCoreApplication::applicationPid()) +
                                        "\ntest_controller_lock"),
                 look.Read().constData());
        look.Close();
        lock.Release();
        QVERIFY(!QFile::exists(lock.Path()));
    }

    // A program that holds its lock and has not written its name yet still
    // has it: the empty file is not taken from it.
    void emptyFileOfALiveHolderKept() {
        ControllerLock lock("127.0.0.1", TestPort());
        LockFile being;
        QVERIFY(being.Create(lock.Path()));
        QVERIFY(being.TryLock());
        const auto holder = lock.OtherHolder();
        QVERIFY(holder);
        QCOMPARE(holder->pid, qint64(0));
        QVERIFY(!lock.Take(0ms));
        being.Remove();
        being.Close();
        QVERIFY(lock.Take(0ms));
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
    // The programs it starts take this home with them.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("LOCALAPPDATA", QFile::encodeName(QDir::toNativeSeparators(home.path())));
    qunsetenv("XDG_RUNTIME_DIR");
    QCoreApplication application(argc, argv);
    TestControllerLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_controller_lock.moc"
