#include "common/percent.h"

#include <cstdint>

// count * 100 does not fit in 64 bits for every count, and not every compiler
// has a wider integer: the whole part of count / size is multiplied on its own,
// wrapping round like a 64-bit integer would, and the fraction's hundredths
// are found by long division in binary.
int64_t UploadPercent(int64_t count, int64_t size) {
    if (size <= 0)
        return 100;
    int64_t whole = count / size;
    int64_t part = count % size;
    if (part < 0) { // rounds the whole part down, so that the part is never negative
        part += size;
        whole -= 1;
    }
    const uint64_t divisor = static_cast<uint64_t>(size);
    const uint64_t partValue = static_cast<uint64_t>(part);
    // hundredths = part * 100 / size and remainder = part * 100 % size, one bit of 100 at a time;
    // the remainder stays below size < 2^63, so doubling it never overflows.
    uint64_t hundredths = 0;
    uint64_t remainder = 0;
    for (int bit = 6; bit >= 0; --bit) {
        hundredths *= 2;
        remainder *= 2;
        if (remainder >= divisor) {
            remainder -= divisor;
            hundredths += 1;
        }
        if ((100 >> bit) & 1) {
            remainder += partValue;
            if (remainder >= divisor) {
                remainder -= divisor;
                hundredths += 1;
            }
        }
    }
    uint64_t percent = static_cast<uint64_t>(whole) * 100 + hundredths;
    const uint64_t twice = remainder * 2;
    if (twice > divisor || (twice == divisor && (percent % 2) != 0))
        percent += 1;
    return static_cast<int64_t>(percent);
}
