#include "link/controller_lock.h"

#include "link/inet_address.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Long enough to wait out another program's look at the lock, which holds it
// for the moment of a file's creation and removal.
constexpr std::chrono::milliseconds LookGrace{300};

QString LockFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

// One name for every way of writing the address: 192.168.000.106 and
// 192.168.0.106 are the same controller.
QString AddressKey(const Bytes& host) {
    if (const auto address = ParseDottedAddress(host.toStdString()))
        return QStringLiteral("%1.%2.%3.%4")
            .arg(*address >> 24)
            .arg((*address >> 16) & 0xFF)
            .arg((*address >> 8) & 0xFF)
            .arg(*address & 0xFF);
    QString name = ToUnicode(Trim(host)).toLower();
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return name;
}

// "katrel-cli.exe" on Windows is "katrel-cli" for the operator.
QString ProgramName(const QString& recorded) {
    QString name = QFileInfo(recorded).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

void NeverStale(QLockFile& file) {
    // A transfer may hold the lock for hours: only a dead holder's lock is
    // taken over, never an old one.
    file.setStaleLockTime(0);
}

} // namespace

QString ControllerLock::PathFor(const Bytes& host, int32_t port) {
    return QDir(LockFolder())
        .filePath(QStringLiteral("katrel-%1-%2.lock").arg(AddressKey(host)).arg(port));
}

ControllerLock::ControllerLock(const Bytes& host, int32_t port)
    : path_(PathFor(host, port)), file_(path_) {
    NeverStale(file_);
}

bool ControllerLock::Take(std::chrono::milliseconds wait) {
    if (Held())
        return true;
    return file_.tryLock(int(std::max(wait, LookGrace).count()));
}

void ControllerLock::Release() {
    if (Held())
        file_.unlock();
}

std::optional<LockHolder> ControllerLock::OtherHolder() const {
    return OtherHolderAt(path_);
}

std::optional<LockHolder> ControllerLock::OtherHolderAt(const Bytes& host, int32_t port) {
    return OtherHolderAt(PathFor(host, port));
}

std::optional<LockHolder> ControllerLock::OtherHolderAt(const QString& path) {
    // A free lock has no file: trying it would make one, and with it a
    // notice to every program that watches the lock folder.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QLockFile look(path);
    NeverStale(look);
    if (look.tryLock(0)) {
        look.unlock();
        return std::nullopt;
    }
    LockHolder holder;
    QString host;
    QString program;
    if (!look.getLockInfo(&holder.pid, &host, &program))
        return std::nullopt; // removed in the meantime
    if (holder.pid == QCoreApplication::applicationPid())
        return std::nullopt;
    holder.program = ProgramName(program);
    return holder;
}
