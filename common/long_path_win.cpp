#include "common/long_path.h"

#include <QDir>

#include <string>

#include <windows.h>

QString LongPath(const QString& path) {
    // Every short name that differs from its long one holds a tilde. Asking
    // the system about any other path would only risk a device's name
    // (aux.txt resolves to the device aux) for nothing.
    if (!path.contains(QLatin1Char('~')))
        return path;
    const std::wstring given = QDir::toNativeSeparators(path).toStdWString();
    // The size asked for counts the closing zero; the name written does not.
    const DWORD wanted = GetLongPathNameW(given.c_str(), nullptr, 0);
    if (wanted == 0)
        return path;
    std::wstring resolved(wanted, L'\0');
    const DWORD written = GetLongPathNameW(given.c_str(), resolved.data(), wanted);
    // Renamed meanwhile into a longer name, or gone: the path as given.
    if (written == 0 || written >= wanted)
        return path;
    resolved.resize(written);
    return QDir::fromNativeSeparators(QString::fromStdWString(resolved));
}
