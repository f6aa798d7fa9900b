#pragma once
// One Katrel program at a time talks to a controller: the controller keeps
// only its newest connection, so two programs of one machine would take it
// from each other. A lock file per address and port in the user's runtime
// folder (the temporary folder where there is none) says who has it; the
// lock of a program that died is taken over.
#include "common/text.h"

#include <QLockFile>
#include <QString>

#include <chrono>
#include <optional>

// The program holding a controller: its executable's name and process id.
struct LockHolder {
    QString program;
    qint64 pid = 0;
};

class ControllerLock {
  public:
    ControllerLock(const Bytes& host, int32_t port);
    ControllerLock(const ControllerLock&) = delete;
    ControllerLock& operator=(const ControllerLock&) = delete;

    // Takes the lock, waiting up to `wait` for the program that has it;
    // another program's look at the lock (OtherHolder) is waited
    // out also with no wait. False when another program still has it.
    bool Take(std::chrono::milliseconds wait);
    void Release();
    bool Held() const { return file_.isLocked(); }

    // The program other than this one that has the lock now; none when the
    // lock is free, ours, or left by a program that died. Any thread.
    std::optional<LockHolder> OtherHolder() const;

    // OtherHolder of the lock of this address and port.
    static std::optional<LockHolder> OtherHolderAt(const Bytes& host, int32_t port);

    // Where the lock of this address and port lives.
    const QString& Path() const { return path_; }
    static QString PathFor(const Bytes& host, int32_t port);

  private:
    static std::optional<LockHolder> OtherHolderAt(const QString& path);

    QString path_;
    QLockFile file_;
};

// The lock for one transfer of the window. A transfer started inside another
// (the window handles its messages between an upload's lines) runs under the
// outer one's hold, and leaves it to the outer one to release.
class TransferLock {
  public:
    explicit TransferLock(ControllerLock& lock)
        : lock_(lock), taken_(!lock.Held()), refused_(taken_ && !lock.Take({})) {}
    ~TransferLock() {
        if (taken_ && !refused_)
            lock_.Release();
    }
    TransferLock(const TransferLock&) = delete;
    TransferLock& operator=(const TransferLock&) = delete;

    bool Refused() const { return refused_; }

  private:
    ControllerLock& lock_;
    bool taken_;
    bool refused_;
};
