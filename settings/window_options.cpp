/*
 * Keeps the window's own options in an INI file, with a separate QSettings object for each load or
 * save.
 */
#include "settings/window_options.h"

#include <QDir>
#include <QSettings>

namespace {

const QString AutoUploadKey = QStringLiteral("AutoUpload/Enabled");
const QString SettleKey = QStringLiteral("AutoUpload/SettleMilliseconds");

} // namespace

QString WindowOptionsPath(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(WindowOptionsFileName));
}

WindowOptions LoadWindowOptions(const QString& path) {
    const QSettings file(path, QSettings::IniFormat);
    WindowOptions options;
    options.autoUpload = file.value(AutoUploadKey, false).toBool();
    bool converted = false;
    const qint64 settle = file.value(SettleKey).toLongLong(&converted);
    // A missing or non-numeric value does not convert and a negative one is refused, so both leave
    // the default; 0 is accepted.
    if (converted && settle >= 0)
        options.autoUploadSettle = std::chrono::milliseconds(settle);
    return options;
}

bool SaveAutoUpload(const QString& path, bool on) {
    QSettings file(path, QSettings::IniFormat);
    file.setValue(AutoUploadKey, on);
    // setValue() changes only memory. Writing now lets status() show a failure.
    file.sync();
    return file.status() == QSettings::NoError;
}
