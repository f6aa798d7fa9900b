#include "transfer/folder_look.h"

#include "common/errors.h"
#include "common/regular_file.h"
#include "common/system_file_name.h"
#include "transfer/source_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QDirIterator>

#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

#ifdef Q_OS_WIN
FileStamp StampOf(const QFileInfo& file) {
    return {.size = file.size(), .modifiedMs = file.lastModified().toMSecsSinceEpoch()};
}
#else
FileStamp StampOf(const struct stat& status) {
    return {.size = int64_t(status.st_size),
            .modifiedMs = int64_t(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000};
}

// What the entry leads to, or the entry itself where that is nothing.
std::optional<FileStamp> EntryStamp(int folder, const char* name) {
    struct stat status {};
    if (::fstatat(folder, name, &status, 0) == 0 ||
        ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
        return StampOf(status);
    return std::nullopt;
}
#endif

} // namespace

// The watch looks at the whole folder every few seconds for as long as it
// runs, so a look costs one question to the file system per file at most.
#ifdef Q_OS_WIN
// The folder's listing brings each entry's size and time along.
std::optional<QList<SeenFile>> LookAtFolder(const QString& folder) {
    if (!QDir(folder).isReadable())
        return std::nullopt;
    QList<SeenFile> files;
    QDirIterator entries(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden |
                                     QDir::System);
    while (entries.hasNext()) {
        entries.next();
        if (IsCutListName(entries.fileName()))
            files.append({entries.fileName(), StampOf(entries.fileInfo())});
    }
    return files;
}

// The entry itself, as the folder's listing gives it: a name that is a
// device's (con.txt) or that the system would trim (a trailing space) names
// the file in the folder, not what the system makes of it.
namespace {

std::wstring LiteralPath(const QString& path) {
    const QString full =
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (full.startsWith(QLatin1String("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + full.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + full).toStdWString();
}

} // namespace

std::optional<FileStamp> StampOf(const QString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(LiteralPath(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    // The last write time counts in 100 ns from 1601.
    const int64_t written = (int64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                            int64_t(data.ftLastWriteTime.dwLowDateTime);
    constexpr int64_t From1601To1970Ms = 11644473600000;
    return FileStamp{.size = (int64_t(data.nFileSizeHigh) << 32) | int64_t(data.nFileSizeLow),
                     .modifiedMs = written / 10000 - From1601To1970Ms};
}

// Only a sharing violation is a writer's: whatever else stops a read is the
// check's to tell.
bool HeldByWriter(const QString& path) {
    HANDLE handle = CreateFileW(LiteralPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}
#else
std::optional<QList<SeenFile>> LookAtFolder(const QString& folder) {
    DIR* listing = ::opendir(SystemPathBytes(folder).constData());
    if (listing == nullptr)
        return std::nullopt;
    QList<SeenFile> files;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = FileNameFromSystem(entry->d_name);
        if (!IsCutListName(name))
            continue;
        // Relative to the open folder: no walk down the whole path per file.
        if (const auto stamp = EntryStamp(::dirfd(listing), entry->d_name))
            files.append({name, *stamp});
    }
    ::closedir(listing);
    return files;
}

std::optional<FileStamp> StampOf(const QString& path) {
    return EntryStamp(AT_FDCWD, SystemPathBytes(path).constData());
}

bool HeldByWriter(const QString&) {
    return false;
}
#endif
