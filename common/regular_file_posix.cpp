#include "common/errors.h"
#include "common/regular_file.h"
#include "common/system_file_name.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString SystemReason(unsigned long error) {
    return QString::fromLocal8Bit(std::strerror(int(error)));
}

SystemFault SystemFaultOf(unsigned long error) {
    switch (int(error)) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return SystemFault::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return SystemFault::AccessDenied;
    case EBUSY:
    case ETXTBSY:
        return SystemFault::SharingViolation;
    case EISDIR:
        return SystemFault::NotRegularFile;
    case ENOSPC:
    case EDQUOT:
        return SystemFault::DiskFull;
    default:
        return SystemFault::Other;
    }
}

namespace {

// What a file that is not a regular one is, for the operator.
QString KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("Is a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("Is a pipe, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("Is a socket, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("Is a device, not a file");
    return QStringLiteral("Is not a regular file");
}

FileIdentity IdentityOf(const struct stat& status) {
    return {.device = uint64_t(status.st_dev),
            .index = uint64_t(status.st_ino),
            .size = int64_t(status.st_size),
            .modifiedNs = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

} // namespace

RegularFile::RegularFile(const QString& path) : path_(path) {
    // Readable by its bytes, but a sent file is removed and looked at again
    // through Qt, which would reach another file under that name.
    if (!QtTakesPath(path))
        throw CannotOpen(path, SystemFault::Other,
                         QStringLiteral("The name is not valid in the system's encoding"));
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening a pipe or a device can block or
    // do something of its own. A link counts as what it leads to.
    struct stat status {};
    if (::stat(name.constData(), &status) != 0)
        throw CannotOpen(path, errno);
    if (!S_ISREG(status.st_mode))
        throw CannotOpen(path, SystemFault::NotRegularFile, KindOf(status.st_mode));
    // Without blocking, in case another kind of file took its place meanwhile.
    const int opened = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        throw CannotOpen(path, errno);
    Adopt(opened);
}

RegularFile::RegularFile(const QString& path, Native opened) : path_(path) {
    Adopt(opened);
}

void RegularFile::Adopt(Native opened) {
    struct stat status {};
    if (::fstat(opened, &status) != 0) {
        const int error = errno;
        ::close(opened);
        throw CannotOpen(path_, error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(opened);
        throw CannotOpen(path_, SystemFault::NotRegularFile, KindOf(status.st_mode));
    }
    fd_ = opened;
    identity_ = IdentityOf(status);
}

RegularFile::~RegularFile() {
    ::close(fd_);
}

int64_t RegularFile::Read(char* data, int64_t max) {
    for (;;) {
        const ssize_t got = ::read(fd_, data, size_t(max));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            throw ReadError(path_, errno);
    }
}
