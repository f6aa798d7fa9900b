#include "cli/console_output.h"

#include "common/escaped_text.h"
#include "link/platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string_view>

namespace {

// JSON's own escapes, which read back as the same character.
QString JsonEscape(char32_t character) {
    QString escaped;
    for (const QChar unit : QString::fromUcs4(&character, 1))
        escaped += QStringLiteral("\\u%1").arg(unit.unicode(), 4, 16, QLatin1Char('0'));
    return escaped;
}

void Write(StandardStream stream, std::FILE* file, const QString& text) {
    if (WriteToConsole(stream, std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                   size_t(text.size()))))
        return;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}

} // namespace

void WriteOut(const QString& text) {
    Write(StandardStream::Output, stdout, text);
}

void WriteError(const QString& text) {
    Write(StandardStream::Error, stderr, text);
}

void ReportError(const QString& text) {
    WriteError(QStringLiteral("katrel-cli: ") + text + QLatin1Char('\n'));
}

void ReportFailure(const QString& text, int status, bool json) {
    ReportError(text);
    if (json)
        WriteOut(JsonLine(
            QJsonObject{{QStringLiteral("error"), text}, {QStringLiteral("exit"), status}}));
}

QString JsonLine(const QJsonValue& value) {
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    // The document escapes only the control characters JSON requires it to;
    // the others that act on a terminal (DEL, C1, format characters) are
    // escaped the same way, so that a value still reads back exact.
    return ReplaceLayoutCharacters(QString::fromUtf8(document.toJson(QJsonDocument::Compact)),
                                   JsonEscape) +
           QLatin1Char('\n');
}
