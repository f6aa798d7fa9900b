#include "app/window_font.h"

#include <QApplication>
#include <QStringList>

QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void SetApplicationFont() {
    QApplication::setFont(WindowFont());
}
