#include "transfer/watched_folder.h"

#include "transfer/source_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

std::optional<QList<SeenFile>> LookAtFolder(const QString& folder) {
    if (!QDir(folder).isReadable())
        return std::nullopt;
    QList<SeenFile> files;
    for (const QString& name : FolderCutLists(folder))
        if (const auto stamp = StampOf(JoinSourcePath(folder, name)))
            files.append({name, *stamp});
    return files;
}

std::optional<FileStamp> StampOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return FileStamp{.size = info.size(), .modifiedMs = info.lastModified().toMSecsSinceEpoch()};
}

bool CanOpenForReading(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}
