#include "common/percent.h"

int64_t UploadPercent(int64_t count, int64_t size) {
    if (size <= 0)
        return 100;
    const __int128 numerator = static_cast<__int128>(count) * 100;
    __int128 quotient = numerator / size;
    __int128 remainder = numerator % size;
    if (remainder < 0) {
        remainder += size;
        quotient -= 1;
    }
    const __int128 twice = remainder * 2;
    if (twice > size || (twice == size && (quotient % 2) != 0))
        quotient += 1;
    return static_cast<int64_t>(quotient);
}
