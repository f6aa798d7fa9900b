#pragma once
// A file that not even root may rename or remove, where the file system
// knows the flag (Linux only).
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

inline bool SetImmutable(const QString& path, bool immutable) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return set;
}

// Immutable while it lives; the test's folder can then be removed.
class ImmutableWhileHeld {
  public:
    explicit ImmutableWhileHeld(const QString& path)
        : path_(path), set_(SetImmutable(path, true)) {}
    ~ImmutableWhileHeld() {
        if (set_)
            SetImmutable(path_, false);
    }
    ImmutableWhileHeld(const ImmutableWhileHeld&) = delete;
    ImmutableWhileHeld& operator=(const ImmutableWhileHeld&) = delete;
    bool Set() const { return set_; }

  private:
    QString path_;
    bool set_;
};
