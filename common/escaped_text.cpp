#include "common/escaped_text.h"

#include "common/system_file_name.h"

#include <optional>

namespace {

QString Hex(char32_t character, int digits) {
    return QStringLiteral("%1").arg(uint(character), digits, 16, QLatin1Char('0'));
}

QString Escape(char32_t character) {
    switch (character) {
    case U'\r':
        return QStringLiteral("\\r");
    case U'\n':
        return QStringLiteral("\\n");
    case U'\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    // A byte of a file name that is not valid in the system's encoding.
    if (const auto byte = CarriedByte(character))
        return QStringLiteral("\\x") + Hex(*byte, 2);
    if (character <= 0xFF)
        return QStringLiteral("\\x") + Hex(character, 2);
    if (character <= 0xFFFF)
        return QStringLiteral("\\u") + Hex(character, 4);
    return QStringLiteral("\\U") + Hex(character, 8);
}

int HexDigit(QChar unit) {
    const char16_t c = unit.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The character of `digits` hex digits at `at`; none when they are not all
// there or name no character.
std::optional<char32_t> HexCharacter(const QString& text, qsizetype at, int digits) {
    if (at + digits > text.size())
        return std::nullopt;
    char32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = HexDigit(text[at + i]);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + char32_t(digit);
    }
    if (value > 0x10FFFF)
        return std::nullopt;
    return value;
}

struct Unescaped {
    char32_t character;
    qsizetype length; // of the escape, the backslash included
};

// The escape that starts at the backslash at `at`, if it is one.
std::optional<Unescaped> EscapeAt(const QString& text, qsizetype at) {
    if (at + 1 >= text.size())
        return std::nullopt;
    switch (text[at + 1].unicode()) {
    case u'\\':
        return Unescaped{U'\\', 2};
    case u'r':
        return Unescaped{U'\r', 2};
    case u'n':
        return Unescaped{U'\n', 2};
    case u't':
        return Unescaped{U'\t', 2};
    default:
        break;
    }
    const QChar kind = text[at + 1];
    const int digits = kind == u'x' ? 2 : kind == u'u' ? 4 : kind == u'U' ? 8 : 0;
    if (digits == 0)
        return std::nullopt;
    const auto character = HexCharacter(text, at + 2, digits);
    if (!character)
        return std::nullopt;
    return Unescaped{*character, 2 + digits};
}

} // namespace

bool ActsOnLayout(char32_t character) {
    switch (QChar::category(character)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString ReplaceLayoutCharacters(const QString& text,
                                const std::function<QString(char32_t)>& replacement) {
    QString result;
    // Most texts hold nothing to replace: they are handed back as they are,
    // and a journal of thousands of entries prints without a copy of each.
    bool replaced = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        const bool pair =
            unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t character =
            pair ? QChar::surrogateToUcs4(unit, text[i + 1]) : char32_t(unit.unicode());
        if (ActsOnLayout(character)) {
            if (!replaced) {
                result.reserve(text.size() + 8);
                result.append(text.constData(), i);
                replaced = true;
            }
            result += replacement(character);
        } else if (replaced) {
            result += unit;
            if (pair)
                result += text[i + 1];
        }
        if (pair)
            ++i;
    }
    return replaced ? result : text;
}

QString EscapedText(const QString& text) {
    return ReplaceLayoutCharacters(text, Escape);
}

QString EscapedText(const Bytes& text) {
    // Before the escapes go in: only the text's own backslashes are doubled.
    return EscapedText(ToUnicode(text).replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
}

QString UnescapedText(const QString& shown) {
    QString text;
    text.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size();) {
        const auto escape = shown[i] == u'\\' ? EscapeAt(shown, i) : std::nullopt;
        if (!escape) {
            text += shown[i++];
            continue;
        }
        text += QString::fromUcs4(&escape->character, 1);
        i += escape->length;
    }
    return text;
}
