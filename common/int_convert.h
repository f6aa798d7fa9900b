#pragma once
// Text-to-integer conversion of the program's byte text by the rules of
// ParseInt64 (common/integer_text.h); a text they reject is a ConversionError.
#include "common/text.h"

#include <cstdint>
#include <optional>

std::optional<int64_t> TryStrToInt64(const Bytes& text);
std::optional<int32_t> TryStrToInt32(const Bytes& text);

int32_t StrToInt(const Bytes& text);   // throws ConversionError
int64_t StrToInt64(const Bytes& text); // throws ConversionError

QString InvalidIntegerText(const Bytes& text);
