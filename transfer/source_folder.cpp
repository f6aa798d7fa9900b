#include "transfer/source_folder.h"

#include <QDir>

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

bool IsCutListName(const QString& name) {
    return name.endsWith(QLatin1Char('.') + CutListExtension, Qt::CaseInsensitive);
}

QString JoinSourcePath(const QString& folder, const QString& name) {
    return folder + QDir::separator() + name;
}
