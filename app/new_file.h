#pragma once
// A file written where none is: the operator's copy of a cut list from the
// journal never replaces a file that is there, whatever the dialog allowed.
#include <QByteArray>
#include <QString>

#include <optional>

// Why the file was not written.
struct NewFileFault {
    bool exists = false; // a file (or a link) of that name is there: left as it is
    QString reason;      // the system's words otherwise
};

// Makes the file at `path` and writes `bytes` to it as they are; none when
// written. A file it made but could not write whole is removed.
std::optional<NewFileFault> WriteNewFile(const QString& path, const QByteArray& bytes);
