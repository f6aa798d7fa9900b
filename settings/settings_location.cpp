#include "settings/settings_location.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// One spelling per folder: symbolic links (/bin is one to /usr/bin on Debian), "..", and trailing
// slashes resolved.
QString CanonicalFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

} // namespace

QString InstalledBinFolder() {
    return QStringLiteral(KATREL_INSTALL_BINDIR); // CMAKE_INSTALL_FULL_BINDIR
}

// The installed program is told by its folder, not by whether the folder is writable: tests and
// CI run as root, who may write /usr/bin, and an operator may run a copy from a folder they cannot
// write. An unpacked package or a staged install sits elsewhere and keeps the file beside itself.
QString SettingsFolder(const QString& executableFolder, const QString& installedBinFolder) {
    if (CanonicalFolder(executableFolder) != CanonicalFolder(installedBinFolder))
        return executableFolder;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}
