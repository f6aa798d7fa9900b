#include "settings/settings_location.h"

#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// One spelling per folder: symbolic links (/bin is one to /usr/bin on Debian), "..", and trailing
// slashes resolved.
QString CanonicalFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

QString SettingsPathIn(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(SettingsFileName));
}

// Whether saving nastr.dat in `folder` works: the save writes a new file beside the old one and
// puts it in the old one's place, which a read-only old file refuses on Windows. Tried rather
// than read from permission bits, which say nothing of Windows' access lists.
bool SettingsCanBeSavedIn(const QString& folder) {
    QFile existing(SettingsPathIn(folder));
    if (existing.exists() && !existing.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("nastr-XXXXXX.tmp")));
    return probe.open();
}

// Made here, as the save does not make folders; a failure shows later as a save that does not
// happen.
QString MadeFolder(const QString& folder) {
    QDir().mkpath(folder);
    return folder;
}

} // namespace

QString InstalledBinFolder() {
    return QStringLiteral(KATREL_INSTALL_BINDIR); // CMAKE_INSTALL_FULL_BINDIR
}

// The installed program is told by its folder, not by whether the folder is writable: tests and
// CI run as root, who may write /usr/bin, and an operator may run a copy from a folder they cannot
// write. An unpacked package or a staged install sits elsewhere and keeps the file beside itself.
QString SettingsFolderOfInstalled(const QString& executableFolder,
                                  const QString& installedBinFolder) {
    if (CanonicalFolder(executableFolder) != CanonicalFolder(installedBinFolder))
        return executableFolder;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString SettingsFolderOfWritable(const QString& executableFolder, const QString& userFolder) {
    if (SettingsCanBeSavedIn(executableFolder))
        return executableFolder;
    MadeFolder(userFolder);
    const QString shipped = SettingsPathIn(executableFolder);
    const QString own = SettingsPathIn(userFolder);
    if (QFile::exists(shipped) && !QFile::exists(own) && QFile::copy(shipped, own))
        // A copy keeps the read-only mark of a file in a read-only folder; the operator's own
        // file must take the saves.
        QFile::setPermissions(own, QFile::permissions(own) | QFile::WriteOwner | QFile::WriteUser);
    return userFolder;
}

QString SettingsFolder(const QString& executableFolder) {
#ifdef Q_OS_WIN
    // The roaming application data folder, %APPDATA%: Qt's location for it ends in the
    // application's name, as the program sets no organisation name.
    const QString appData =
        QFileInfo(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).path();
    return SettingsFolderOfWritable(executableFolder,
                                    QDir(appData).filePath(QStringLiteral("Katrel")));
#else
    return SettingsFolderOfInstalled(executableFolder, InstalledBinFolder());
#endif
}
