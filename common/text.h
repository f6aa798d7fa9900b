#pragma once
// Byte text of the program: every name, file content, protocol byte and
// settings value is single-byte Windows-1251. Unicode appears only where a
// widget or the file system needs it.
#include <QByteArray>
#include <QString>

using Bytes = QByteArray;

// Removes every leading and trailing byte of value 32 or less.
Bytes Trim(const Bytes& text);

// Windows-1251 upper-casing: Latin, Cyrillic and the other letters of the
// code page that have a capital in it; every other byte stays.
char UpperCase1251(char c);
Bytes UpperCase1251(const Bytes& text);

QString ToUnicode(const Bytes& text);
// Characters the code page cannot hold become '?'.
Bytes FromUnicode(const QString& text);
// As above, but characters the code page cannot hold are left out.
Bytes FromUnicodeDropping(const QString& text);
// Whether the code page holds every character of the text.
bool FitsCodePage(const QString& text);
