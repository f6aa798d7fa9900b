#pragma once
#include <QString>

// The executable's file name without its extension, its first letter in
// capitals and every other in lower case: the caption of the program's
// message boxes.
QString ApplicationTitleFor(const QString& executablePath);

// The text of the top-level error report: a full stop is added unless the
// text already ends with a character no greater than the full stop.
QString ErrorReportText(const QString& text);
