#pragma once
// Where nastr.dat lives. Operators keep it beside the executable, and a program run from a build
// tree or from an unpacked folder still does. Two cases keep it in the user's own folder instead:
// on Linux the installed program, whose folder every user of the machine shares; on Windows a
// program folder that cannot be written (unpacked into Program Files, or onto a read-only share),
// where the operator's changes would otherwise be lost at every close.
#include <QString>

// The folder the installed executable lives in, as the build was configured (/usr/bin for the
// Debian package).
QString InstalledBinFolder();

// The Linux rule: the user's configuration folder (~/.config/katrel) when `executableFolder` is
// `installedBinFolder`, else `executableFolder`. Only names it: a program that only reads the
// settings (katrel-cli) leaves no empty configuration folder behind; the window makes it.
QString SettingsFolderOfInstalled(const QString& executableFolder,
                                  const QString& installedBinFolder);

// The Windows rule: `executableFolder` when nastr.dat can be written there, else `userFolder`
// (%APPDATA%\Katrel, created when missing). A nastr.dat left beside the executable, such as the
// package's or one an administrator prepared, is copied into a user folder that has none yet, so
// that its address is the one the operator starts with.
QString SettingsFolderOfWritable(const QString& executableFolder, const QString& userFolder);

// The folder of nastr.dat for an executable in `executableFolder`, by this system's rule.
QString SettingsFolder(const QString& executableFolder);
