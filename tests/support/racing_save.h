#pragma once
// A new version of a cut list saved over it just as a program looks at the
// file to remove it, as editors and office programs save: written aside
// beforehand, then renamed over the file in one step, and tried again at
// once while the system refuses (Windows, while the file is open without
// sharing). On Linux the rename goes the moment the file is opened or moved
// away by its name (inotify); elsewhere after the given delay. Bounded: it
// gives up after `bound`.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

// Renames `aside` over `path` in one step, replacing the file there.
inline bool RenameOver(const QString& aside, const QString& path) {
#ifdef _WIN32
    return MoveFileExW(QDir::toNativeSeparators(aside).toStdWString().c_str(),
                       QDir::toNativeSeparators(path).toStdWString().c_str(),
                       MOVEFILE_REPLACE_EXISTING);
#else
    return std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) ==
           0;
#endif
}

class RacingSave {
  public:
    // Armed when this returns: a look at the file from then on sets it off.
    RacingSave(const QString& path, const QByteArray& version, std::chrono::microseconds delay,
               std::chrono::milliseconds bound = std::chrono::seconds(10))
        : path_(path), aside_(path + QStringLiteral(".saving")), delay_(delay), bound_(bound) {
        QFile file(aside_);
        if (!file.open(QIODevice::WriteOnly) || file.write(version) != version.size())
            qFatal("cannot write %s", qPrintable(aside_));
        file.close();
#ifndef _WIN32
        watch_ = ::inotify_init1(IN_CLOEXEC);
        if (watch_ < 0 || ::inotify_add_watch(watch_, QFile::encodeName(QFileInfo(path).path()),
                                              IN_OPEN | IN_MOVED_FROM) < 0)
            qFatal("cannot watch %s", qPrintable(path));
#endif
        thread_ = std::thread([this] { Run(); });
    }
    ~RacingSave() {
        Saved();
    }

    // Waits for the save; whether it went through.
    bool Saved() {
        if (thread_.joinable())
            thread_.join();
#ifndef _WIN32
        if (watch_ >= 0)
            ::close(watch_);
        watch_ = -1;
#endif
        return saved_;
    }

  private:
    using Clock = std::chrono::steady_clock;

    void Run() {
        const Clock::time_point end = Clock::now() + bound_;
        if (!Looked(end))
            return;
        do {
            saved_ = RenameOver(aside_, path_);
        } while (!saved_ && Clock::now() < end);
    }

#ifdef _WIN32
    bool Looked(Clock::time_point) {
        const Clock::time_point at = Clock::now() + delay_;
        while (Clock::now() < at) {
        }
        return true;
    }
#else
    // An event on the file's own name: opened, or moved away.
    bool Looked(Clock::time_point end) {
        const QByteArray name = QFile::encodeName(QFileInfo(path_).fileName());
        alignas(inotify_event) char events[4096];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd ready{watch_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0)
                return false;
            const ssize_t got = ::read(watch_, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && name == event->name)
                    return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
    int watch_ = -1;
#endif

    QString path_;
    QString aside_;
    std::chrono::microseconds delay_;
    std::chrono::milliseconds bound_;
    std::thread thread_;
    std::atomic<bool> saved_ = false;
};
