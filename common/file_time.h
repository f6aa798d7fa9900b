#pragma once
// Windows counts a file's times in 100 ns ticks from 1601-01-01 UTC; a file's
// identity counts nanoseconds from 1970. A pure conversion, so that every
// system's tests can hold it to its table.
#include <cstdint>

// Nanoseconds since 1970 for `ticks` since 1601. 64 bits of nanoseconds hold
// the years 1677 to 2262: a time outside them is held at that end, never
// wrapped round to another.
int64_t NsSince1970FromFileTime(uint64_t ticks);
