#pragma once
// One Katrel program at a time talks to a controller: the controller keeps
// only its newest connection, so two programs of one machine would take it
// from each other. A lock file per controller (its resolved address and
// port) in the user's own state folder, which no session variable moves, so
// a program started by cron meets one started from the desktop. The
// system's lock on the open file says whether it is held, and frees itself
// when its program ends however it ends; the file's lines only name the
// holder, so an empty or garbled file never locks anybody out.
#include "common/lock_file.h"
#include "common/text.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// The program holding a controller: its executable's name, process id and
// when it took the controller, and the PC it runs on when that is another. Unnamed (pid 0) while it
// is still writing its lines.
struct LockHolder {
    QString program;
    qint64 pid = 0;
    QDateTime since{};
    QString pc{}; // another PC of the shop, by its lease; empty: this one
};

// Why the lock cannot be had at all: the file or folder that cannot be
// made, and the system's reason.
struct LockProblem {
    QString path;
    QString reason;
};

class ControllerLock {
  public:
    ControllerLock(const Bytes& host, int32_t port);
    ~ControllerLock() { Release(); }
    ControllerLock(const ControllerLock&) = delete;
    ControllerLock& operator=(const ControllerLock&) = delete;

    // Takes the lock, waiting up to `wait` for the program that has it;
    // another program's look at the lock (OtherHolder) is waited
    // out also with no wait. False when another program still has it;
    // throws LinkFailure (LockUnavailable) when its folder or its file
    // cannot be made, which no waiting mends.
    bool Take(std::chrono::milliseconds wait);
    void Release();
    bool Held() const { return held_; }

    // The program other than this one that has the lock now; none when the
    // lock is free, ours, or left by a program that ended. It only looks:
    // the holder keeps its lock. Any thread.
    std::optional<LockHolder> OtherHolder() const;

    // OtherHolder of the lock of this address and port.
    static std::optional<LockHolder> OtherHolderAt(const Bytes& host, int32_t port);

    // Where the lock of this address and port lives; its folder is made if
    // it is missing.
    const QString& Path() const { return path_; }
    static QString PathFor(const Bytes& host, int32_t port);

  private:
    static std::optional<LockHolder> OtherHolderAt(const QString& path);
    bool TakeOnce();
    // Makes the lock file; false when one is there already, LinkFailure
    // (LockUnavailable) when none can be made.
    bool MakeFile();
    bool Claim();

    QString path_;
    LockFile file_;
    bool held_ = false;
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
