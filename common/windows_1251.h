#pragma once
// The code page of the controller, the card and nastr.dat, converted by a
// table of our own: the bytes below 0x80 are ASCII, each byte above has one
// character. 0x98 has no character of its own in the code page; it stands
// for U+0098, so that every byte of a card name comes back unchanged.
#include <optional>

char16_t CharacterOf1251(unsigned char byte);
// The byte for a character of the Basic Multilingual Plane, none when the
// code page does not hold it.
std::optional<unsigned char> ByteOf1251(char16_t character);
