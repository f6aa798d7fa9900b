#pragma once
// Integer texts as the operator types them: leading spaces (byte 32 only),
// one optional sign, then decimal digits or a hexadecimal prefix ("$", "x",
// "X", "0x", "0X") with hexadecimal digits; nothing after them. No Qt, so
// the socket layer can use it on every platform.
#include <cstdint>
#include <optional>
#include <string_view>

// Empty on overflow, empty text or any other byte.
std::optional<int64_t> ParseInt64(std::string_view text);
