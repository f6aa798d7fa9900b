#pragma once
// Cut-list files in a test's own source folder.
#include "transfer/source_folder.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

// Writes the file and returns its path; a test that cannot write its own
// fixture stops at once.
inline QString WriteSourceFile(const QTemporaryDir& folder, const QString& name,
                               const QByteArray& content) {
    const QString path = JoinSourcePath(folder.path(), name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

inline bool SourceFileExists(const QTemporaryDir& folder, const QString& name) {
    return QFileInfo::exists(JoinSourcePath(folder.path(), name));
}
