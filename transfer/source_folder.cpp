#include "transfer/source_folder.h"

#include "common/system_file_name.h"

#include <QDir>

#ifndef Q_OS_WIN
#include <dirent.h>
#endif

namespace {

const QString CutListExtension = QStringLiteral("txt");

} // namespace

#ifdef Q_OS_WIN
QStringList FindFolderEntries(const QString& folder, const QString& extension) {
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.") + extension});
    dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Unsorted);
    return dir.entryList();
}
#else
// Qt's listing leaves out the names it cannot decode: the system's own does not.
QStringList FindFolderEntries(const QString& folder, const QString& extension) {
    if (folder.isEmpty())
        return {};
    DIR* listing = ::opendir(SystemPathBytes(folder).constData());
    if (listing == nullptr)
        return {};
    const QString suffix = QLatin1Char('.') + extension;
    QStringList names;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = FileNameFromSystem(entry->d_name);
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            names.append(name);
    }
    ::closedir(listing);
    return names;
}
#endif

QStringList FolderCutLists(const QString& folder) {
    return FindFolderEntries(folder, CutListExtension);
}

bool IsCutListName(const QString& name) {
    return name.endsWith(QLatin1Char('.') + CutListExtension, Qt::CaseInsensitive);
}

QString JoinSourcePath(const QString& folder, const QString& name) {
    return folder + QDir::separator() + name;
}
