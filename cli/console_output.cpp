#include "cli/console_output.h"

#include "link/platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string_view>

namespace {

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

QString JsonLine(const QJsonValue& value) {
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}
