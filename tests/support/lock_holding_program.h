#pragma once
// Another Katrel program of this machine that holds a controller's lock: the
// test's own executable started again with HoldLockArgument. That run takes
// the lock of 127.0.0.1 and the port given, says "held", and keeps the lock
// until its input ends; the test's main hands it to HoldLockIfAsked first.
// Header-only; needs Qt Core.
#include "link/controller_lock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <chrono>
#include <cstdio>

inline const QString HoldLockArgument = QStringLiteral("--hold-controller-lock");

// In the started run: holds the lock and returns its exit code. -1 in the
// test's own run.
inline int HoldLockIfAsked(int argc, char* argv[]) {
    if (argc != 3 || QString::fromLocal8Bit(argv[1]) != HoldLockArgument)
        return -1;
    QCoreApplication application(argc, argv); // names the program in the lock
    ControllerLock lock("127.0.0.1", QString::fromLocal8Bit(argv[2]).toInt());
    if (!lock.Take(std::chrono::milliseconds(0)))
        return 1;
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    lock.Release();
    return 0;
}

class LockHoldingProgram {
  public:
    explicit LockHoldingProgram(int32_t port) {
        process_.start(QCoreApplication::applicationFilePath(),
                       {HoldLockArgument, QString::number(port)});
        held_ = process_.waitForReadyRead(20000) && process_.readLine().trimmed() == "held";
    }
    ~LockHoldingProgram() { Kill(); }
    LockHoldingProgram(const LockHoldingProgram&) = delete;
    LockHoldingProgram& operator=(const LockHoldingProgram&) = delete;

    bool Held() const { return held_; }
    qint64 Pid() const { return process_.processId(); }
    // Ends the program as it ends its work: the lock is released.
    bool Release() {
        process_.closeWriteChannel();
        return process_.waitForFinished(10000) && process_.exitCode() == 0;
    }
    // Ends it as a crash would: its lock file stays behind.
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
