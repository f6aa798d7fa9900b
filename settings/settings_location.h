#pragma once
// Where nastr.dat lives. Operators keep it beside the executable, and a program run from a build
// tree or from a copied folder still does; the installed program lives in a folder shared by
// every user of the machine, so it keeps the file in the user's configuration folder instead.
#include <QString>

// The folder the installed executable lives in, as the build was configured (/usr/bin for the
// Debian package).
QString InstalledBinFolder();

// The folder of nastr.dat for an executable in `executableFolder`: the user's configuration
// folder when that is the installed folder, else `executableFolder`. Only names it: a program that
// only reads the settings (katrel-cli) leaves no empty configuration folder behind.
QString SettingsFolder(const QString& executableFolder,
                       const QString& installedBinFolder = InstalledBinFolder());
