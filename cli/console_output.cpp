#include "cli/console_output.h"

#include <cstdio>

void WriteOut(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void WriteError(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void ReportError(const QString& text) {
    WriteError(QStringLiteral("katrel-cli: ") + text + QLatin1Char('\n'));
}
