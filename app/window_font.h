#pragma once
#include <QFont>
#include <QString>

// The font of all four windows. Their controls were laid out for a font 11
// pixels high (8 points at 96 dpi) that is narrow enough for every caption:
// Liberation Sans Narrow (the fonts-liberation package) fits all of them.
// Without it, Liberation Sans, then the system's sans-serif font.
QFont WindowFont();

// Windows has no Liberation Sans Narrow: the program's folder holds a copy.
inline constexpr char ShippedWindowFontFile[] = "LiberationSansNarrow-Regular.ttf";

// Makes Liberation Sans Narrow available to this run when the system lacks
// it, from the copy in `programFolder`; says whether the family is there now.
// Runs before any window or the application takes the font.
bool LoadShippedWindowFont(const QString& programFolder);

// Makes the window font the application's, once at start, so that Qt's own message boxes and
// dialogs use it too instead of whatever face the system offers first.
void SetApplicationFont();
