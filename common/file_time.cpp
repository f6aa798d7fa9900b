#include "common/file_time.h"

#include <limits>

namespace {

constexpr int64_t TicksFrom1601To1970 = 116'444'736'000'000'000;
constexpr int64_t NsPerTick = 100;

} // namespace

int64_t NsSince1970FromFileTime(uint64_t ticks) {
    constexpr int64_t Most = std::numeric_limits<int64_t>::max();
    constexpr int64_t Least = std::numeric_limits<int64_t>::min();
    // Windows takes no time past the largest signed count (the year 30828).
    const int64_t since1601 = ticks > uint64_t(Most) ? Most : int64_t(ticks);
    const int64_t since1970 = since1601 - TicksFrom1601To1970;
    if (since1970 > Most / NsPerTick)
        return Most;
    if (since1970 < Least / NsPerTick)
        return Least;
    return since1970 * NsPerTick;
}
