#include "common/regular_file.h"

QString CannotOpenText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

QString ReadErrorText(const QString& path, const QString& reason) {
    return QStringLiteral("Read error in file \"%1\". %2").arg(path, reason);
}
