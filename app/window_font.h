#pragma once
#include <QFont>

// The font of all four windows. Their controls were laid out for a font 11
// pixels high (8 points at 96 dpi) that is narrow enough for every caption:
// Liberation Sans Narrow (the fonts-liberation package) fits all of them.
// Without it, Liberation Sans, then the system's sans-serif font.
QFont WindowFont();

// Makes the window font the application's, once at start, so that Qt's own message boxes and
// dialogs use it too instead of whatever face the system offers first.
void SetApplicationFont();
