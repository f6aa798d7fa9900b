#include "transfer/source_folder.h"

#include <QDir>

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
    return FindFolderEntries(folder, QStringLiteral("txt"));
}

QString JoinSourcePath(const QString& folder, const QString& name) {
    return folder + QDir::separator() + name;
}
