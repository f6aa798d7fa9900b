#pragma once
// Numbers of the controller's replies as the operator sees them: at most 15
// significant digits, no trailing zeros, scientific notation ("1.5E-5",
// "1E16") only for very small or very large values.
#include <QChar>
#include <QString>
#include <cstdint>

// Halves round away from zero. Infinities and NaN, which replies never give,
// come out as "INF", "-INF" and "NAN".
QString FormatReal(double value, QChar decimalSeparator);

// The decimal separator of the operator's locale, a full stop when it has none.
QChar SystemDecimalSeparator();

QString FormatInteger(int32_t value);
