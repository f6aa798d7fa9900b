#include "cli/progress_line.h"

#include "common/escaped_text.h"
#include "common/percent.h"

namespace {

constexpr int BarWidth = 30;

} // namespace

int ProgressPercent(const UploadProgress& progress) {
    return int(UploadPercent(progress.sentBytes, progress.bodySize));
}

QString ProgressBar(const UploadProgress& progress) {
    const int percent = ProgressPercent(progress);
    const int filled = BarWidth * percent / 100;
    // Concatenated, not arg(): a file name may hold "%1".
    return EscapedText(progress.name) + QStringLiteral(" [") + QString(filled, QLatin1Char('#')) +
           QString(BarWidth - filled, QLatin1Char('-')) + QStringLiteral("] ") +
           QString::number(percent) + QLatin1Char('%');
}

QString ProgressLine(const UploadProgress& progress) {
    return EscapedText(progress.name) + QLatin1Char(' ') +
           QString::number(ProgressPercent(progress)) + QLatin1Char('%');
}
