#include "transfer/source_folder.h"

#include <QDir>
#include <QDirIterator>

namespace {

const QString CutListExtension = QStringLiteral("txt");

} // namespace

QStringList FindFolderEntries(const QString& folder, const QString& extension) {
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.") + extension});
    dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Unsorted);
    return dir.entryList();
}

QStringList FolderCutLists(const QString& folder) {
    return FindFolderEntries(folder, CutListExtension);
}

QFileInfoList FolderCutListFiles(const QString& folder) {
    QFileInfoList files;
    if (folder.isEmpty())
        return files;
    // The iterator reads each entry's kind with the folder; only the size
    // and times cost a look at the file itself.
    QDirIterator entries(folder, {QStringLiteral("*.") + CutListExtension},
                         QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        files.append(entries.fileInfo());
    }
    return files;
}

QString JoinSourcePath(const QString& folder, const QString& name) {
    return folder + QDir::separator() + name;
}
