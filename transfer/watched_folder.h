#pragma once
// The watched folder on disk: its cut lists and their stamps, for
// FolderWatch.
#include "transfer/folder_watch.h"

#include <QList>
#include <QString>

#include <optional>

// Every cut list of the folder that is a file (not a sub-folder), in the
// folder's order; none when the folder cannot be read (a share that is
// away), which is not the same as an empty folder.
std::optional<QList<SeenFile>> LookAtFolder(const QString& folder);

// The file's size and modification time now; none when it is gone.
std::optional<FileStamp> StampOf(const QString& path);

// Whether the file can be opened for reading now: a writer that keeps it
// to itself has not finished.
bool CanOpenForReading(const QString& path);
