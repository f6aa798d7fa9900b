#pragma once
// File names as the system holds them. A Linux name is bytes, which the
// program reads as UTF-8; a name that is not UTF-8 (a Windows-1251 name as
// an unzip or a share leaves it) keeps each of its bytes from 0x80 as the
// stray surrogate U+DC00 + byte. So every entry of a folder is listed, no
// two names become one, the texts show such a name's bytes and the card
// name reads them as Windows-1251. Qt's file functions would take such a
// name for another one: the system's own calls reach it with
// SystemPathBytes to list it and look at its stamp, and RegularFile refuses
// to read it, since a sent file is removed and looked at again through Qt.
// Windows names are UTF-16 and need none of this.
#include <QByteArray>
#include <QString>

#include <optional>

// The name as the system gave it.
QString FileNameFromSystem(const QByteArray& name);

// The byte that a character of such a name stands for; none for every
// other character.
std::optional<unsigned char> CarriedByte(char32_t character);

// Whether Qt's file functions reach the file under this path as it is
// written: false for a path that holds carried bytes.
bool QtTakesPath(const QString& path);

// The path as the system's calls take it, carried bytes and all.
QByteArray SystemPathBytes(const QString& path);
