#include "common/app_title.h"

#include <QFileInfo>

QString ApplicationTitleFor(const QString& executablePath) {
    const QString base = QFileInfo(executablePath).completeBaseName();
    if (base.isEmpty())
        return base;
    return base.left(1).toUpper() + base.mid(1).toLower();
}

QString ErrorReportText(const QString& text) {
    if (!text.isEmpty() && text.back() > QChar('.'))
        return text + QChar('.');
    return text;
}
