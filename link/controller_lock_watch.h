#pragma once
// Tells a front end with an event loop when another Katrel program takes a
// controller's lock, from the lock folder's change notifications: while the
// folder does not change, nothing is looked at.
#include "common/text.h"
#include "link/controller_lock.h"

#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class ControllerLockWatch {
  public:
    // `taken` runs on the creating thread, whose event loop delivers the
    // notifications, with the program that took the lock.
    explicit ControllerLockWatch(std::function<void(const LockHolder&)> taken);
    ControllerLockWatch(const ControllerLockWatch&) = delete;
    ControllerLockWatch& operator=(const ControllerLockWatch&) = delete;

    // The controller whose lock is watched; none until then.
    void Watch(const Bytes& host, int32_t port);

    // A lock file is made empty and then locked: an empty one that is free
    // is looked at again after each step, a bounded number of times.
    static constexpr std::chrono::milliseconds SettleStep{50};
    static constexpr int SettleLooks = 20;
    // How often the lock is looked at where its folder cannot be watched.
    static constexpr std::chrono::milliseconds SafetyLook{3000};

  private:
    void Look();

    std::function<void(const LockHolder&)> taken_;
    Bytes host_;
    int32_t port_ = 0;
    QString path_;
    QFileSystemWatcher folder_;
    QTimer settle_;
    QTimer safety_;
    int settleLooks_ = 0;
};
