#include "cli/progress_line.h"

namespace {

constexpr int BarWidth = 30;

} // namespace

std::optional<UploadProgress> ReadProgressText(const QString& text) {
    const QString trimmed = text.trimmed();
    const qsizetype space = trimmed.lastIndexOf(QLatin1Char(' '));
    if (space <= 0 || !trimmed.endsWith(QLatin1Char('%')))
        return std::nullopt;
    bool isNumber = false;
    const int percent = trimmed.mid(space + 1).chopped(1).toInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    return UploadProgress{trimmed.left(space), percent};
}

QString ProgressBar(const UploadProgress& progress) {
    const int filled = BarWidth * progress.percent / 100;
    // Concatenated, not arg(): a file name may hold "%1".
    return progress.name + QStringLiteral(" [") + QString(filled, QLatin1Char('#')) +
           QString(BarWidth - filled, QLatin1Char('-')) + QStringLiteral("] ") +
           QString::number(progress.percent) + QLatin1Char('%');
}

QString ProgressLine(const UploadProgress& progress) {
    return progress.name + QLatin1Char(' ') + QString::number(progress.percent) + QLatin1Char('%');
}
