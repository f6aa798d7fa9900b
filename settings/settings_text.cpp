/*
 * Turns the bytes of a settings file into lines of text. SettingsTextLines has
 * DetectSettingsEncoding choose the encoding and DecodedText decode by it, then cuts the result at
 * Ctrl-Z and splits it at line feeds. Windows-1251 goes through ToUnicode, while the Unicode
 * encodings go through a Qt decoder whose errors make the whole result empty.
 */
#include "settings/settings_text.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

const Bytes Utf8Mark = "\xEF\xBB\xBF";
const Bytes Utf16LittleEndianMark = "\xFF\xFE";
const Bytes Utf16BigEndianMark = "\xFE\xFF";

bool IsCyrillic(QChar c) {
    return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF;
}

// Valid UTF-8 that holds a Cyrillic letter.
bool IsCyrillicUtf8(const Bytes& content) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(content);
    // Validity alone would not do, as plain ASCII is valid UTF-8 too; without a Cyrillic letter it
    // counts as Windows-1251, which reads those bytes the same. The bytes D0 9F pass as one
    // letter, U+041F.
    return !decoder.hasError() && std::any_of(text.begin(), text.end(), IsCyrillic);
}

qsizetype MarkSize(SettingsEncoding encoding) {
    switch (encoding) {
    case SettingsEncoding::Windows1251:
        return 0;
    case SettingsEncoding::Utf8:
        return Utf8Mark.size();
    case SettingsEncoding::Utf16LittleEndian:
    case SettingsEncoding::Utf16BigEndian:
        return Utf16LittleEndianMark.size();
    }
    return 0;
}

std::optional<QString> DecodedText(const Bytes& content, SettingsEncoding encoding) {
    if (encoding == SettingsEncoding::Windows1251)
        return ToUnicode(content);
    const QStringDecoder::Encoding decoderEncoding =
        encoding == SettingsEncoding::Utf8                ? QStringDecoder::Utf8
        : encoding == SettingsEncoding::Utf16LittleEndian ? QStringDecoder::Utf16LE
                                                          : QStringDecoder::Utf16BE;
    // The mark is taken off here, so that a second one is read as text.
    const Bytes encoded = content.mid(MarkSize(encoding));
    QStringDecoder decoder(decoderEncoding, QStringDecoder::Flag::Stateless);
    // Malformed input does not stop decode(), which puts replacement characters in the text; only
    // hasError() afterwards tells of it.
    QString text = decoder.decode(encoded);
    // The decoder leaves a last odd byte of UTF-16 out without a word.
    const bool utf16 = encoding != SettingsEncoding::Utf8;
    if (decoder.hasError() || (utf16 && encoded.size() % 2 != 0))
        return std::nullopt;
    return text;
}

} // namespace

SettingsEncoding DetectSettingsEncoding(const Bytes& content) {
    if (content.startsWith(Utf8Mark))
        return SettingsEncoding::Utf8;
    if (content.startsWith(Utf16LittleEndianMark))
        return SettingsEncoding::Utf16LittleEndian;
    if (content.startsWith(Utf16BigEndianMark))
        return SettingsEncoding::Utf16BigEndian;
    return IsCyrillicUtf8(content) ? SettingsEncoding::Utf8 : SettingsEncoding::Windows1251;
}

std::optional<QList<QString>> SettingsTextLines(const Bytes& content) {
    std::optional<QString> text = DecodedText(content, DetectSettingsEncoding(content));
    if (!text)
        return std::nullopt;
    // Cut before the last line break is looked for, so "a=1", a line break and a Ctrl-Z give one
    // line, not two.
    const qsizetype ctrlZ = text->indexOf(QChar(0x1A));
    if (ctrlZ >= 0)
        text->truncate(ctrlZ);
    text->remove(QLatin1Char('\r'));
    // Only one final break is dropped; a blank line before it stays as an empty string.
    if (text->endsWith(QLatin1Char('\n')))
        text->chop(1);
    // split() on an empty string would return one empty line instead of none.
    if (text->isEmpty())
        return QList<QString>();
    return text->split(QLatin1Char('\n'));
}

QString SettingsEncodingName(SettingsEncoding encoding) {
    switch (encoding) {
    case SettingsEncoding::Windows1251:
        return QStringLiteral("Windows-1251");
    case SettingsEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case SettingsEncoding::Utf16LittleEndian:
        return QStringLiteral("UTF-16LE");
    case SettingsEncoding::Utf16BigEndian:
        return QStringLiteral("UTF-16BE");
    }
    // Not reached for the four enumerators. With no default case, a compiler can warn when an
    // encoding is added but not named here.
    return QString();
}
