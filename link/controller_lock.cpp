#include "link/controller_lock.h"

#include "link/controller_key.h"
#include "link/link_fault.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <mutex>
#include <thread>

namespace {

// Long enough to wait out another program's look at the lock, which holds it
// for the moment of a look.
constexpr std::chrono::milliseconds LookGrace{300};
constexpr std::chrono::milliseconds TakeRetry{20};

// The locks this program holds: its own hold is no other program's, also
// before its lines are written and from another thread.
class HeldHere {
  public:
    static void Add(const QString& path) {
        std::lock_guard lock(Mutex());
        Paths().insert(path);
    }
    static void Remove(const QString& path) {
        std::lock_guard lock(Mutex());
        Paths().remove(path);
    }
    static bool Contains(const QString& path) {
        std::lock_guard lock(Mutex());
        return Paths().contains(path);
    }

  private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static QSet<QString>& Paths() {
        static QSet<QString> paths;
        return paths;
    }
};

// The executable's name: the window and katrel-cli share one application
// name for their settings.
QString ThisProgram() {
    if (!QCoreApplication::instance())
        return QCoreApplication::applicationName();
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Three lines: the process id, the program, and since when (UTC).
QByteArray HolderLines() {
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + ThisProgram().toUtf8() +
           '\n' + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + '\n';
}

// "katrel-cli.exe" on Windows is "katrel-cli" for the operator.
QString ProgramName(const QString& recorded) {
    QString name = QFileInfo(recorded).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// Lines that do not read as a holder's leave it unnamed.
LockHolder ReadHolder(const QByteArray& lines) {
    const QList<QByteArray> parts = lines.split('\n');
    bool numeric = false;
    const qint64 pid = parts.value(0).toLongLong(&numeric);
    if (!numeric || pid <= 0 || parts.size() < 3)
        return {};
    return {.program = ProgramName(QString::fromUtf8(parts[1])),
            .pid = pid,
            .since = QDateTime::fromString(QString::fromLatin1(parts[2]), Qt::ISODateWithMs)};
}

[[noreturn]] void Unavailable(const QString& path, const QString& reason) {
    throw LinkFailure({.kind = LinkFaultKind::LockUnavailable,
                       .lock = LockProblem{.path = path, .reason = reason}});
}

} // namespace

QString ControllerLock::PathFor(const Bytes& host, int32_t port) {
    const QString folder = PrivateStateFolder();
    KeepPrivate(folder); // a folder that cannot be made is told by Take
    return QDir(folder).filePath(ControllerKey(host, port) + QStringLiteral(".lock"));
}

ControllerLock::ControllerLock(const Bytes& host, int32_t port) : path_(PathFor(host, port)) {}

bool ControllerLock::Take(std::chrono::milliseconds wait) {
    if (held_)
        return true;
    const QString folder = QFileInfo(path_).path();
    if (const auto reason = KeepPrivate(folder))
        Unavailable(folder, *reason);
    const auto end = std::chrono::steady_clock::now() + std::max(wait, LookGrace);
    while (!TakeOnce()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(TakeRetry);
    }
    return true;
}

bool ControllerLock::MakeFile() {
    if (file_.Create(path_))
        return true;
    if (!file_.Problem().isEmpty())
        Unavailable(path_, file_.Problem());
    return false;
}

bool ControllerLock::TakeOnce() {
    if (MakeFile())
        return Claim();
    switch (file_.Open(path_)) {
    case LockFile::Opened::Missing: // released in the meantime
        return MakeFile() && Claim();
    case LockFile::Opened::Refused: {
        if (RemoveUnopenable(path_))
            return MakeFile() && Claim();
        // Neither opened nor removed: unless another program has put an
        // openable one there meanwhile, no program can have this lock.
        const LockFile::Opened again = file_.Open(path_);
        if (again == LockFile::Opened::Missing)
            return false;
        if (again == LockFile::Opened::Refused)
            Unavailable(path_, file_.Problem());
        break;
    }
    case LockFile::Opened::Yes:
        break;
    }
    if (!file_.TryLock()) {
        file_.Close();
        return false;
    }
    // Free, yet there: left by a program that ended, or never written. It
    // is made afresh, so that the folder tells the programs watching it.
    if (file_.AtPath())
        file_.Remove();
    file_.Close();
    return MakeFile() && Claim();
}

bool ControllerLock::Claim() {
    // A program that found the new file before its lock took it for one
    // left behind, and has removed it.
    if (!file_.TryLock() || !file_.AtPath()) {
        file_.Close();
        return false;
    }
    HeldHere::Add(path_);
    file_.Write(HolderLines());
    held_ = true;
    return true;
}

void ControllerLock::Release() {
    if (!held_)
        return;
    // Removed while still locked: no other program can have made a new
    // file there meanwhile.
    file_.Remove();
    file_.Close();
    HeldHere::Remove(path_);
    held_ = false;
}

std::optional<LockHolder> ControllerLock::OtherHolder() const {
    return OtherHolderAt(path_);
}

std::optional<LockHolder> ControllerLock::OtherHolderAt(const Bytes& host, int32_t port) {
    return OtherHolderAt(PathFor(host, port));
}

std::optional<LockHolder> ControllerLock::OtherHolderAt(const QString& path) {
    if (HeldHere::Contains(path))
        return std::nullopt;
    // A free lock has no file, and opening none makes none.
    LockFile look;
    if (look.Open(path) != LockFile::Opened::Yes)
        return std::nullopt;
    if (look.TryLock())
        return std::nullopt; // left by a program that ended; freed as the look closes
    return ReadHolder(look.Read());
}
