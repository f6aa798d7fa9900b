#pragma once
// Entries of a source folder that are named like cut lists but that no read
// may go through: a reader that opened a pipe would block, a device would
// never end, and the others cannot be read at all. Tests run as root, so a
// file without read permission would still be read: a link to a file whose
// first read fails stands in for it.
#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

enum class OddEntry { DanglingLink, Folder, ReadFails, Pipe, DeviceLink };

// Makes the entry at `path`; false when it could not be made.
inline bool MakeOddEntry(const QString& path, OddEntry entry) {
    switch (entry) {
    case OddEntry::DanglingLink:
        return QFile::link(path + QStringLiteral(".gone"), path);
    case OddEntry::Folder:
        return QDir().mkdir(path);
    case OddEntry::ReadFails:
        return QFile::link(QStringLiteral("/proc/self/mem"), path);
    case OddEntry::Pipe:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case OddEntry::DeviceLink:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    }
    return false;
}

// Why a read of it is refused, as the refusal says.
inline QString OddEntryReason(OddEntry entry) {
    switch (entry) {
    case OddEntry::DanglingLink:
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    case OddEntry::Folder:
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    case OddEntry::ReadFails:
        return QString::fromLocal8Bit(std::strerror(EIO));
    case OddEntry::Pipe:
        return QStringLiteral("Is a pipe, not a file");
    case OddEntry::DeviceLink:
        return QStringLiteral("Is a device, not a file");
    }
    return {};
}

// The kind of that refusal.
inline SystemFault OddEntryFault(OddEntry entry) {
    switch (entry) {
    case OddEntry::DanglingLink:
        return SystemFault::NotFound;
    case OddEntry::ReadFails:
        return SystemFault::Other;
    case OddEntry::Folder:
    case OddEntry::Pipe:
    case OddEntry::DeviceLink:
        return SystemFault::NotRegularFile;
    }
    return SystemFault::Other;
}

// Each entry that cannot even be opened, by name, for tables of cases.
inline const QList<std::pair<const char*, OddEntry>> UnopenableEntries = {
    {"a link to nothing", OddEntry::DanglingLink},
    {"a folder", OddEntry::Folder},
    {"a pipe", OddEntry::Pipe},
    {"a link to a device", OddEntry::DeviceLink},
};
