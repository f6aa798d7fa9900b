#pragma once
// Address texts of the controller, read the classic way: dotted groups, a
// leading 0 meaning octal and "0x" hexadecimal, the last group filling the
// remaining bytes; anything else invalid. Other texts are host names.
#include <cstdint>
#include <optional>
#include <string_view>

// Host byte order.
std::optional<uint32_t> ParseDottedAddress(std::string_view text);

// A text beginning with a decimal digit is dotted; otherwise the first IPv4
// address the name lookup finds. Empty when neither gives an address.
std::optional<uint32_t> ResolveAddress(std::string_view host);

// The port text read as an integer (common/integer_text.h), its low 16 bits
// used.
std::optional<uint16_t> ParsePort(std::string_view text);
