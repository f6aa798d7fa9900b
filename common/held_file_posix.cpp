#include "common/held_file.h"

#include "common/errors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Encoded(const QString& path) {
    return QFile::encodeName(path);
}

// A name of this program's own beside the file: hidden, named like no cut
// list, and as short whatever the file is called.
QString HiddenNameBeside(const QString& path) {
    return QFileInfo(path).path() + QStringLiteral("/.katrel-removing-") +
           QString::number(QRandomGenerator::system()->generate64(), 36);
}

bool NoReplaceUnsupported() {
    return errno == EINVAL || errno == ENOSYS;
}

// Moves the file at `from` to `to`, where nothing stands; a file saved
// at `from` a moment later stays where it was saved.
bool MoveAside(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system that knows no such rename (NFS): `to` is a fresh name of
    // our own, which nothing a plain rename could replace takes.
    return NoReplaceUnsupported() && ::rename(from.constData(), to.constData()) == 0;
}

// Moves our own hidden file at `from` to `to` only where no file stands
// there; errno EEXIST where one does.
bool MoveToFreeName(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (!NoReplaceUnsupported())
        return false;
    // A second name for the file, which the system makes only where none
    // stands; the hidden one is then ours to drop.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return false;
    // Nor hard links (some FUSE file systems): looked at, then renamed, a
    // moment apart.
    struct stat status {};
    if (::lstat(to.constData(), &status) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

} // namespace

HeldFile::HeldFile(const QString& path) : path_(path), aside_(HiddenNameBeside(path)) {
    if (MoveAside(Encoded(path), Encoded(aside_))) {
        state_ = Taking::Held;
        held_ = true;
        return;
    }
    const int error = errno;
    state_ = error == ENOENT || error == ENOTDIR ? Taking::Gone : Taking::Refused;
    reason_ = SystemReason(error);
}

HeldFile::~HeldFile() {
    PutBack();
}

std::unique_ptr<RegularFile> HeldFile::Open() const {
    const int opened = ::open(Encoded(aside_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        throw CannotOpen(path_, errno);
    return std::unique_ptr<RegularFile>(new RegularFile(path_, opened));
}

bool HeldFile::Remove() {
    if (::unlink(Encoded(aside_).constData()) != 0) {
        reason_ = SystemReason(errno);
        return false;
    }
    held_ = false;
    return true;
}

QString HeldFile::PutBack() {
    if (!held_)
        return {};
    held_ = false;
    const QByteArray aside = Encoded(aside_);
    if (MoveToFreeName(aside, Encoded(path_)))
        return {};
    // A newer file has the name: neither version is lost.
    const QString beside = path_ + QStringLiteral(".unsent-") +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int turn = 1; turn <= 9; ++turn) {
        const QString name = turn == 1 ? beside : beside + QStringLiteral("-%1").arg(turn);
        if (MoveToFreeName(aside, Encoded(name)))
            return name;
        if (errno != EEXIST)
            break;
    }
    return aside_;
}
