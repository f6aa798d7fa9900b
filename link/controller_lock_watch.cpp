#include "link/controller_lock_watch.h"

#include "link/controller_lock.h"

#include <QFileInfo>

ControllerLockWatch::ControllerLockWatch(std::function<void(const LockHolder&)> taken)
    : taken_(std::move(taken)) {
    settle_.setSingleShot(true);
    settle_.setInterval(SettleStep);
    safety_.setInterval(SafetyLook);
    for (QTimer* timer : {&settle_, &safety_})
        QObject::connect(timer, &QTimer::timeout, [this] { Look(); });
    QObject::connect(&folder_, &QFileSystemWatcher::directoryChanged, [this] { Look(); });
}

void ControllerLockWatch::Watch(const Bytes& host, int32_t port) {
    host_ = host;
    port_ = port;
    path_ = ControllerLock::PathFor(host, port);
    const QString folder = QFileInfo(path_).path();
    if (folder_.directories().contains(folder))
        return;
    if (!folder_.directories().isEmpty())
        folder_.removePaths(folder_.directories());
    // Every program that takes the lock does so on this machine, through its
    // own file system, which tells of it; only a folder that cannot be watched
    // at all (the system's limit of watches reached) leaves a slow look.
    if (folder_.addPath(folder))
        safety_.stop();
    else
        safety_.start();
}

void ControllerLockWatch::Look() {
    if (const auto taker = ControllerLock::OtherHolderAt(host_, port_)) {
        settleLooks_ = 0;
        taken_(*taker);
        return;
    }
    // The notice of a lock file comes as it is made, before its program
    // has locked it.
    const QFileInfo lock(path_);
    if (!lock.exists() || lock.size() > 0) {
        settleLooks_ = 0;
        return;
    }
    if (settleLooks_ < SettleLooks) {
        ++settleLooks_;
        settle_.start();
    }
}
