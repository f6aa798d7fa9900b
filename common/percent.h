#pragma once
#include <cstdint>

// count * 100 / size rounded to the nearest integer, halves to the even one,
// exact for every 64-bit count and size. A size of 0 or less gives 100.
int64_t UploadPercent(int64_t count, int64_t size);
