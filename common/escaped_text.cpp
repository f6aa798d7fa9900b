#include "common/escaped_text.h"

#include "common/system_file_name.h"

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
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        const bool pair =
            unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t character =
            pair ? QChar::surrogateToUcs4(unit, text[i + 1]) : char32_t(unit.unicode());
        if (ActsOnLayout(character))
            result += replacement(character);
        else
            result += pair ? text.mid(i, 2) : QString(unit);
        if (pair)
            ++i;
    }
    return result;
}

QString EscapedText(const QString& text) {
    return ReplaceLayoutCharacters(text, Escape);
}

QString EscapedText(const Bytes& text) {
    return EscapedText(ToUnicode(text));
}
