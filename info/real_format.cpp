#include "info/real_format.h"

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSignificantDigits = 15;
constexpr int kMaxPlainExponent = 15;
constexpr int kMinPlainExponent = -3;

// value = 0.digits x 10^exponent, digits without trailing zeros.
struct Decimal {
    QString digits;
    int exponent = 0;
};

// Rounds the magnitude to 15 significant digits, halves upwards. The exact
// decimal expansion is needed to tell a true half from a near one.
Decimal RoundedDecimal(double magnitude) {
    char text[1100]; // a double's exact expansion has at most 767 significant digits
    std::snprintf(text, sizeof text, "%.766e", magnitude);
    const char* exponentMark = std::strchr(text, 'e');

    QString digits;
    digits.append(QLatin1Char(text[0]));
    digits.append(QLatin1String(text + 2, kSignificantDigits - 1)); // after "d."
    int exponent = std::atoi(exponentMark + 1) + 1;

    if (text[kSignificantDigits + 1] >= '5') {
        int i = kSignificantDigits - 1;
        while (i >= 0 && digits[i] == QLatin1Char('9'))
            digits[i--] = QLatin1Char('0');
        if (i < 0) {
            digits.prepend(QLatin1Char('1'));
            digits.chop(1);
            ++exponent;
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
        }
    }
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return {digits, exponent};
}

QString Plain(const Decimal& d, QChar separator) {
    if (d.exponent <= 0)
        return QStringLiteral("0") + separator + QString(-d.exponent, QLatin1Char('0')) + d.digits;
    QString text = d.digits.left(d.exponent).leftJustified(d.exponent, QLatin1Char('0'));
    if (d.digits.size() > d.exponent)
        text += separator + d.digits.mid(d.exponent);
    return text;
}

QString Scientific(const Decimal& d, QChar separator) {
    QString text = d.digits.left(1);
    if (d.digits.size() > 1)
        text += separator + d.digits.mid(1);
    return text + QLatin1Char('E') + QString::number(d.exponent - 1);
}

} // namespace

QString FormatReal(double value, QChar decimalSeparator) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    const QString sign = std::signbit(value) ? QStringLiteral("-") : QString();
    if (std::isinf(value))
        return sign + QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    const Decimal d = RoundedDecimal(std::fabs(value));
    if (d.exponent >= kMinPlainExponent && d.exponent <= kMaxPlainExponent)
        return sign + Plain(d, decimalSeparator);
    return sign + Scientific(d, decimalSeparator);
}

QChar SystemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 ? point[0] : QLatin1Char('.');
}

QString FormatInteger(int32_t value) {
    return QString::number(value);
}
