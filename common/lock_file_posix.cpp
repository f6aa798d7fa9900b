#include "common/lock_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More than a holder's lines ever take; a file of garbage is read no further.
constexpr size_t ReadLimit = 4096;

QByteArray Encoded(const QString& path) {
    return QFile::encodeName(path);
}

// HOME is not set for every program cron or a service starts; the password
// database names the same folder for the user.
QString HomeFolder() {
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QFile::decodeName(home);
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QFile::decodeName(entry->pw_dir);
    return QDir::rootPath();
}

} // namespace

bool LockFile::Create(const QString& path) {
    Close();
    path_ = path;
    handle_ =
        ::open(Encoded(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int error = errno;
    problem_ = handle_ >= 0 || error == EEXIST ? QString() : qt_error_string(error);
    return handle_ >= 0;
}

LockFile::Opened LockFile::Open(const QString& path) {
    Close();
    path_ = path;
    handle_ = ::open(Encoded(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    const int error = errno;
    problem_ = handle_ >= 0 || error == ENOENT ? QString() : qt_error_string(error);
    if (handle_ >= 0)
        return Opened::Yes;
    return error == ENOENT ? Opened::Missing : Opened::Refused;
}

// flock, not fcntl: a lock of the open file, which another opening of it in
// the same program (a look) neither shares nor frees when it closes.
bool LockFile::TryLock() {
    return handle_ >= 0 && ::flock(int(handle_), LOCK_EX | LOCK_NB) == 0;
}

bool LockFile::AtPath() const {
    struct stat open {};
    struct stat named {};
    return handle_ >= 0 && ::fstat(int(handle_), &open) == 0 &&
           ::stat(Encoded(path_).constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

QByteArray LockFile::Read() const {
    QByteArray content(ReadLimit, Qt::Uninitialized);
    const ssize_t got = handle_ >= 0 ? ::pread(int(handle_), content.data(), ReadLimit, 0) : -1;
    content.resize(got > 0 ? got : 0);
    return content;
}

bool LockFile::Write(const QByteArray& content) {
    return handle_ >= 0 && ::ftruncate(int(handle_), 0) == 0 &&
           ::pwrite(int(handle_), content.constData(), size_t(content.size()), 0) ==
               ssize_t(content.size());
}

void LockFile::Remove() {
    ::unlink(Encoded(path_).constData());
}

void LockFile::Close() {
    if (handle_ >= 0)
        ::close(int(handle_));
    handle_ = -1;
}

bool RemoveUnopenable(const QString& path) {
    const QByteArray name = Encoded(path);
    // Another program may have put an openable one there in the meantime.
    if (::access(name.constData(), R_OK | W_OK) == 0)
        return false;
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

QString PrivateStateFolder() {
    static const QString folder = HomeFolder() + QStringLiteral("/.local/state/katrel");
    return folder;
}

std::optional<QString> KeepPrivate(const QString& folder) {
    QDir().mkpath(QFileInfo(folder).path());
    const QByteArray name = Encoded(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return qt_error_string(errno);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0)
        return qt_error_string(errno);
    if (!S_ISDIR(status.st_mode))
        return qt_error_string(ENOTDIR);
    // Changed only when it differs: a change of mode is a notice to every
    // program watching the folder.
    if ((status.st_mode & 0777) != 0700)
        ::chmod(name.constData(), 0700);
    return std::nullopt;
}
