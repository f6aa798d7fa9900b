/*
 * Reads a decimal in one pass, integer digits first and fraction digits second, holding both parts
 * as exact integers until a single division joins them.
 */
#include "link/reply_number.h"

#include "common/errors.h"
#include "common/int_convert.h"

#include <cstdint>

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr int kMaxFractionDigits = 11;
constexpr int64_t kMaxIntegerPart = 2147483647;
} // namespace

double ParseReplyNumber(const Bytes& text) {
    const qsizetype length = text.size();
    if (length == 0)
        throw ConversionError(InvalidIntegerText(text));
    const bool negative = text[0] == '-';
    qsizetype p = negative ? 1 : 0; // positions counted from 1, as bytes consumed

    Bytes integerDigits;
    while (p < length) {
        ++p;
        if (!IsDigit(text[p - 1]))
            break; // the separator: consumed and skipped
        integerDigits.append(text[p - 1]);
    }
    // Eleven digits are enough to show that a run is too long, and they cannot overflow 64 bits;
    // leading zeros count, so 00000000001 is refused.
    const auto integerPart = TryStrToInt64(integerDigits.left(11));
    if (integerDigits.isEmpty() || integerDigits.size() > 10 || !integerPart ||
        *integerPart > kMaxIntegerPart)
        throw ConversionError(
            InvalidIntegerText(text)); // the whole value, as the controller sent it

    int64_t fraction = 0;
    int fractionDigits = 0;
    while (p < length && fractionDigits < kMaxFractionDigits) {
        ++p;
        if (!IsDigit(text[p - 1]))
            break;
        // Leading zeros survive only in the digit count: 3.05 gives fraction 5 and count 2, hence
        // 5/100.
        fraction = fraction * 10 + (text[p - 1] - '0');
        ++fractionDigits;
    }

    // Quotient and sum in extended precision, rounded to double once.
    long double value = static_cast<long double>(*integerPart);
    if (fractionDigits > 0) {
        long double scale = 1;
        for (int i = 0; i < fractionDigits; ++i)
            scale *= 10;
        value += static_cast<long double>(fraction) / scale;
    }
    const double result = static_cast<double>(value);
    // The sign goes on last because an integer part of 0 could not carry it, as in -0.5.
    return negative ? -result : result;
}
