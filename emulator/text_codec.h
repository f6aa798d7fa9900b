#pragma once

#include <string>
#include <string_view>

// The controller speaks Windows-1251; file names on this machine and the trace are UTF-8.
std::string cp1251ToUtf8(std::string_view bytes);

// Characters with no Windows-1251 byte (and broken UTF-8) become '?'.
std::string utf8ToCp1251(std::string_view text);
