#include "common/integer_text.h"

#include <limits>

namespace {

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

} // namespace

std::optional<int64_t> ParseInt64(std::string_view text) {
    size_t p = 0;
    const size_t n = text.size();
    while (p < n && text[p] == ' ')
        ++p;
    bool negative = false;
    if (p < n && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    int base = 10;
    if (p < n && (text[p] == '$' || text[p] == 'x' || text[p] == 'X')) {
        base = 16;
        ++p;
    } else if (p + 1 < n && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (p == n)
        return std::nullopt;
    // Accumulate the magnitude as unsigned so that the minimum fits too.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    for (; p < n; ++p) {
        const int d = DigitValue(text[p], base);
        if (d < 0)
            return std::nullopt;
        if (magnitude > (limit - uint64_t(d)) / uint64_t(base))
            return std::nullopt;
        magnitude = magnitude * base + d;
    }
    if (negative)
        return magnitude == limit ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
    return int64_t(magnitude);
}
