#pragma once
// Text-to-integer conversion: leading spaces (byte 32 only), one optional
// sign, then decimal digits or a hexadecimal prefix ("$", "x", "X", "0x",
// "0X") with hexadecimal digits; nothing after them. Overflow, empty text or
// any other byte is a ConversionError.
#include "common/text.h"

#include <cstdint>
#include <optional>

std::optional<int64_t> TryStrToInt64(const Bytes& text);
std::optional<int32_t> TryStrToInt32(const Bytes& text);

int32_t StrToInt(const Bytes& text);   // throws ConversionError
int64_t StrToInt64(const Bytes& text); // throws ConversionError

QString InvalidIntegerText(const Bytes& text);
