#pragma once
// The source folder on the operator's computer and the files in it. An
// empty folder text means no folder has been chosen: then nothing is listed
// or deleted anywhere.
#include <QString>
#include <QStringList>

// Names (no folder) of every entry matching "*.<extension>" in any letter
// case, hidden and system files, sub-folders and names not valid in the
// system's encoding (common/system_file_name.h) included, in the order the
// file system gives them.
QStringList FindFolderEntries(const QString& folder, const QString& extension);

// The cut lists of a folder, as the window lists them and upload all takes
// them, and as katrel-cli takes a folder: every entry named "*.txt" in any
// letter case, in the file system's order.
QStringList FolderCutLists(const QString& folder);

// Whether a name is a cut list's: "*.txt" in any letter case.
bool IsCutListName(const QString& name);

// The folder, the platform's separator and the name.
QString JoinSourcePath(const QString& folder, const QString& name);
