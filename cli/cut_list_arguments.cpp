#include "cli/cut_list_arguments.h"

#include "cli/exit_status.h"
#include "common/escaped_text.h"
#include "transfer/source_folder.h"

#include <QFileInfo>

namespace {

const QString CutListExtension = QStringLiteral("txt");

// The folder's cut lists as the window's upload all takes them.
QStringList FolderCutListPaths(const QString& folder) {
    QStringList paths;
    for (const QString& name : FolderCutLists(folder))
        paths.append(JoinSourcePath(folder, name));
    if (paths.isEmpty())
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("%1: no cut lists (*.txt)").arg(EscapedText(folder)));
    return paths;
}

} // namespace

void RequireFile(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists())
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("%1: no such file").arg(EscapedText(path)));
    if (!file.isFile())
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("%1: not a file").arg(EscapedText(path)));
    if (!file.isReadable())
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("%1: cannot be read").arg(EscapedText(path)));
}

QStringList CutListPaths(const QStringList& arguments) {
    QStringList paths;
    for (const QString& argument : arguments) {
        if (QFileInfo(argument).isDir()) {
            paths += FolderCutListPaths(argument);
            continue;
        }
        RequireFile(argument);
        if (QFileInfo(argument).suffix().compare(CutListExtension, Qt::CaseInsensitive) != 0)
            throw CliFailure(
                ExitBadCommandLine,
                QStringLiteral("%1: a cut list's name ends in .txt").arg(EscapedText(argument)));
        paths.append(argument);
    }
    return paths;
}
