#pragma once
// The watched folder on disk: its cut lists and their stamps, for
// WatchedFiles.
#include "transfer/watched_files.h"

#include <QList>
#include <QString>

#include <optional>

// Every entry of the folder named like a cut list, in the folder's order:
// also a sub-folder, a pipe, a link to nothing or a name not valid in the
// system's encoding (common/system_file_name.h), which the upload's check
// refuses with its reason. None when the folder cannot be read (a share that
// is away), which is not the same as an empty folder.
std::optional<QList<SeenFile>> LookAtFolder(const QString& folder);

// The entry's size and modification time now (a link's own where it leads
// to nothing); none when it is gone.
std::optional<FileStamp> StampOf(const QString& path);

// Whether a writer keeps the file to itself now (Windows lets it): it has
// not finished. Elsewhere no writer keeps readers out.
bool HeldByWriter(const QString& path);
