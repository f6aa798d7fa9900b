#pragma once
// Address texts of the controller, read the classic way: dotted groups, a
// leading 0 meaning octal and "0x" hexadecimal, the last group filling the
// remaining bytes; anything else invalid. Other texts are host names.
#include "common/text.h"

#include <cstdint>
#include <optional>

// Host byte order.
std::optional<uint32_t> ParseDottedAddress(const Bytes& text);

// A text beginning with a decimal digit is dotted; otherwise the first IPv4
// address the name lookup finds. Empty when neither gives an address.
std::optional<uint32_t> ResolveAddress(const Bytes& host);

// The port text read as a decimal number, its low 16 bits used.
std::optional<uint16_t> ParsePort(const Bytes& text);
