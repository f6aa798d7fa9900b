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

std::optional<FileStamp> StampOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    return StampOf(info);
}

bool HeldByWriter(const QString& path) {
    if (!QFileInfo(path).isFile())
        return false; // the check says what it is
    try {
        RegularFile file(path);
        return false;
    } catch (const CommandError&) {
        return true;
    }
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
