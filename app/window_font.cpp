/*
 * Describes the window font by family order and pixel height, registers the shipped copy when the
 * system lacks the narrow family, and makes the result the application's default.
 */
#include "app/window_font.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QStringList>

namespace {

const QString NarrowFamily = QStringLiteral("Liberation Sans Narrow");

} // namespace

QFont WindowFont() {
    QFont font;
    font.setFamilies({NarrowFamily, QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

bool LoadShippedWindowFont(const QString& programFolder) {
    if (QFontDatabase::families().contains(NarrowFamily))
        return true;
    // addApplicationFont returns -1 when the file cannot be loaded.
    return QFontDatabase::addApplicationFont(
               QDir(programFolder).filePath(QString::fromLatin1(ShippedWindowFontFile))) != -1;
}

void SetApplicationFont() {
    QApplication::setFont(WindowFont());
}
