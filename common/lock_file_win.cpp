#include "common/lock_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <string>

#include <windows.h>

namespace {

// More than a holder's lines ever take; a file of garbage is read no further.
constexpr DWORD ReadLimit = 4096;

// The byte locked lies far past the holder's lines: Windows keeps a locked
// range from every other reader, and the lines must stay readable.
constexpr DWORD LockedByteHigh = 1; // at 4 GiB

const wchar_t* Native(const QString& path, std::wstring& keep) {
    keep = QDir::toNativeSeparators(path).toStdWString();
    return keep.c_str();
}

HANDLE Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Every opening lets the others read, write and remove the file, so that a
// look never keeps the holder from removing it.
HANDLE OpenFile(const QString& path, DWORD disposition) {
    std::wstring native;
    return ::CreateFileW(Native(path, native), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether anything is at the path, also a file whose removal is pending.
bool Present(const QString& path) {
    std::wstring native;
    if (::GetFileAttributesW(Native(path, native)) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

OVERLAPPED LockedByte() {
    OVERLAPPED at{};
    at.OffsetHigh = LockedByteHigh;
    return at;
}

} // namespace

bool LockFile::Create(const QString& path) {
    Close();
    path_ = path;
    handle_ = reinterpret_cast<intptr_t>(OpenFile(path, CREATE_NEW));
    const bool made = Handle(handle_) != INVALID_HANDLE_VALUE;
    const DWORD error = made ? ERROR_SUCCESS : ::GetLastError();
    // A file whose removal is pending refuses to be made anew: it is there still.
    const bool there =
        error == ERROR_FILE_EXISTS || (error == ERROR_ACCESS_DENIED && Present(path));
    problem_ = made || there ? QString() : qt_error_string(int(error));
    return made;
}

LockFile::Opened LockFile::Open(const QString& path) {
    Close();
    path_ = path;
    handle_ = reinterpret_cast<intptr_t>(OpenFile(path, OPEN_EXISTING));
    problem_.clear();
    if (Handle(handle_) != INVALID_HANDLE_VALUE)
        return Opened::Yes;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return Opened::Missing;
    problem_ = qt_error_string(int(error));
    return Opened::Refused;
}

bool LockFile::TryLock() {
    OVERLAPPED at = LockedByte();
    return Handle(handle_) != INVALID_HANDLE_VALUE &&
           ::LockFileEx(Handle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                        0, &at);
}

// A removed file stays, waiting for its last opening to close, with its
// removal pending; it is no lock any more.
bool LockFile::AtPath() const {
    FILE_STANDARD_INFO info{};
    return Handle(handle_) != INVALID_HANDLE_VALUE &&
           ::GetFileInformationByHandleEx(Handle(handle_), FileStandardInfo, &info, sizeof info) &&
           !info.DeletePending;
}

QByteArray LockFile::Read() const {
    QByteArray content(ReadLimit, Qt::Uninitialized);
    OVERLAPPED from{};
    DWORD got = 0;
    if (Handle(handle_) == INVALID_HANDLE_VALUE ||
        !::ReadFile(Handle(handle_), content.data(), ReadLimit, &got, &from))
        got = 0;
    content.resize(got);
    return content;
}

bool LockFile::Write(const QByteArray& content) {
    if (Handle(handle_) == INVALID_HANDLE_VALUE)
        return false;
    // Emptied through the file pointer: Wine does not take the end of file
    // by SetFileInformationByHandle.
    const LARGE_INTEGER start{};
    OVERLAPPED from{};
    DWORD written = 0;
    return ::SetFilePointerEx(Handle(handle_), start, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(Handle(handle_)) &&
           ::WriteFile(Handle(handle_), content.constData(), DWORD(content.size()), &written,
                       &from) &&
           written == DWORD(content.size());
}

// The file goes once its last opening closes; until then it cannot be
// opened, and a program that tries takes it for a lock being released.
void LockFile::Remove() {
    std::wstring native;
    ::DeleteFileW(Native(path_, native));
}

void LockFile::Close() {
    if (Handle(handle_) == INVALID_HANDLE_VALUE)
        return;
    // Closing frees the lock too, but not always at once.
    OVERLAPPED at = LockedByte();
    ::UnlockFileEx(Handle(handle_), 0, 1, 0, &at);
    ::CloseHandle(Handle(handle_));
    handle_ = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

// A read-only file is made writable first: removing it would be refused.
bool RemoveUnopenable(const QString& path) {
    std::wstring native;
    ::SetFileAttributesW(Native(path, native), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(native.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

// LOCALAPPDATA first, which every session of the user has and a test can
// move; the known folder where it is missing.
QString PrivateStateFolder() {
    static const QString folder = [] {
        QString local = qEnvironmentVariable("LOCALAPPDATA");
        if (local.isEmpty())
            local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        return QDir::fromNativeSeparators(local) + QStringLiteral("/Katrel");
    }();
    return folder;
}

// The folder under the user's profile is the user's alone already.
std::optional<QString> KeepPrivate(const QString& folder) {
    QDir().mkpath(QFileInfo(folder).path());
    std::wstring native;
    if (::CreateDirectoryW(Native(folder, native), nullptr))
        return std::nullopt;
    if (const DWORD error = ::GetLastError(); error != ERROR_ALREADY_EXISTS)
        return qt_error_string(int(error));
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return qt_error_string(int(::GetLastError()));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return qt_error_string(ERROR_DIRECTORY);
    return std::nullopt;
}
