#pragma once
#include "common/text.h"

// The decimal number of replies M, B and R: optional "-", integer digits
// (at most 2147483647), one separator byte of any kind, up to 11 fraction
// digits; what follows is ignored. Throws ConversionError.
double ParseReplyNumber(const Bytes& text);
