#include "common/text.h"

#include "common/windows_1251.h"

#include <optional>

namespace {

unsigned char Upper(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if (c >= 0xE0)
        return c - 32; // а..я
    switch (c) {
    case 0xB8:
        return 0xA8; // ё
    case 0x90:
        return 0x80; // ђ
    case 0x83:
        return 0x81; // ѓ
    case 0x9A:
        return 0x8A; // љ
    case 0x9C:
        return 0x8C; // њ
    case 0x9D:
        return 0x8D; // ќ
    case 0x9E:
        return 0x8E; // ћ
    case 0x9F:
        return 0x8F; // џ
    case 0xA2:
        return 0xA1; // ў
    case 0xB3:
        return 0xB2; // і
    case 0xB4:
        return 0xA5; // ґ
    case 0xBA:
        return 0xAA; // є
    case 0xBC:
        return 0xA3; // ј
    case 0xBE:
        return 0xBD; // ѕ
    case 0xBF:
        return 0xAF; // ї
    default:
        return c;
    }
}

// Calls `put` with the byte of each character of the text, or with none for
// a character the code page cannot hold (a surrogate pair counts as one).
template <typename Put> void EachByte(const QString& text, Put put) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        put(ch.isSurrogate() ? std::nullopt : ByteOf1251(ch.unicode()));
    }
}

} // namespace

Bytes Trim(const Bytes& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.mid(begin, end - begin);
}

char UpperCase1251(char c) {
    return static_cast<char>(Upper(static_cast<unsigned char>(c)));
}

Bytes UpperCase1251(const Bytes& text) {
    Bytes result = text;
    for (char& c : result)
        c = UpperCase1251(c);
    return result;
}

QString ToUnicode(const Bytes& text) {
    QString result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        result[i] = QChar(CharacterOf1251(static_cast<unsigned char>(text[i])));
    return result;
}

Bytes FromUnicode(const QString& text) {
    Bytes result;
    result.reserve(text.size());
    EachByte(text, [&](std::optional<unsigned char> byte) {
        result += static_cast<char>(byte.value_or('?'));
    });
    return result;
}

Bytes FromUnicodeDropping(const QString& text) {
    Bytes result;
    EachByte(text, [&](std::optional<unsigned char> byte) {
        if (byte)
            result += static_cast<char>(*byte);
    });
    return result;
}

bool FitsCodePage(const QString& text) {
    bool fits = true;
    EachByte(text, [&](std::optional<unsigned char> byte) { fits = fits && byte.has_value(); });
    return fits;
}
