#pragma once
// The text of a settings file in whatever encoding an editor saved it: Windows-1251 as the
// program writes it, or UTF-8 or UTF-16 when an operator saved it as such ("Unicode" in Notepad,
// PowerShell's ">"). Lines split by the rules of TextLineReader.
#include "common/text.h"

#include <QList>
#include <QString>

#include <optional>

enum class SettingsEncoding { Windows1251, Utf8, Utf16LittleEndian, Utf16BigEndian };

// The encoding by the byte-order mark; without one UTF-8 only where the bytes are valid UTF-8
// and hold a Cyrillic letter in a multi-byte sequence, which a Windows-1251 Cyrillic text is
// essentially never; else Windows-1251.
SettingsEncoding DetectSettingsEncoding(const Bytes& content);

// The lines of `content` without the byte-order mark; nothing when the text is not valid in
// the encoding its mark names.
std::optional<QList<QString>> SettingsTextLines(const Bytes& content);

// The encoding's name for a read error.
QString SettingsEncodingName(SettingsEncoding encoding);
