#include "common/text.h"

#include <QTextCodec>

namespace {

QTextCodec* Codec1251() {
    static QTextCodec* codec = QTextCodec::codecForName("windows-1251");
    return codec;
}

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
    return Codec1251()->toUnicode(text);
}

Bytes FromUnicode(const QString& text) {
    return Codec1251()->fromUnicode(text);
}

Bytes FromUnicodeDropping(const QString& text) {
    Bytes result;
    for (QChar ch : text) {
        if (!Codec1251()->canEncode(ch))
            continue;
        result += Codec1251()->fromUnicode(QString(ch));
    }
    return result;
}

bool FitsCodePage(const QString& text) {
    return Codec1251()->canEncode(text);
}
