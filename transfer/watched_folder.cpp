#include "transfer/watched_folder.h"

#include "common/errors.h"
#include "common/regular_file.h"
#include "transfer/source_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QDirIterator>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

FileStamp StampOf(const QFileInfo& file) {
    return {.size = file.size(), .modifiedMs = file.lastModified().toMSecsSinceEpoch()};
}

} // namespace

// The watch looks at the whole folder every few seconds for as long as it
// runs, so a look costs one question to the file system per file at most.
#ifdef Q_OS_WIN
// The folder's listing brings each file's size and time along.
std::optional<QList<SeenFile>> LookAtFolder(const QString& folder) {
    if (!QDir(folder).isReadable())
        return std::nullopt;
    QList<SeenFile> files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        if (IsCutListName(entries.fileName()))
            files.append({entries.fileName(), StampOf(entries.fileInfo())});
    }
    return files;
}
#else
std::optional<QList<SeenFile>> LookAtFolder(const QString& folder) {
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (listing == nullptr)
        return std::nullopt;
    QList<SeenFile> files;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        struct stat status {};
        // Relative to the open folder: no walk down the whole path per file.
        if (!IsCutListName(name) || ::fstatat(::dirfd(listing), entry->d_name, &status, 0) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        files.append({name,
                      {.size = int64_t(status.st_size),
                       .modifiedMs = int64_t(status.st_mtim.tv_sec) * 1000 +
                                     status.st_mtim.tv_nsec / 1000000}});
    }
    ::closedir(listing);
    return files;
}
#endif

std::optional<FileStamp> StampOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return StampOf(info);
}

bool CanOpenForReading(const QString& path) {
    try {
        RegularFile file(path); // never a pipe that would block the watch
        return true;
    } catch (const CommandError&) {
        return false;
    }
}
