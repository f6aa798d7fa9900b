#pragma once
// Checks the size field of a cut-list line before the file goes to the card:
// the text before the first space or tab must be a decimal number with an
// optional leading '-' and at most one decimal point ('.' or ',').
#include "common/text.h"

#include <QList>
#include <QString>

// The messages for the operator, in the order the faults occur in the field;
// empty when the line is fine or has no size field.
QList<QString> CutLineFaults(const Bytes& line);

// The message for a line longer than any cut line can be.
QString LongCutLineText(qsizetype maxLength);
