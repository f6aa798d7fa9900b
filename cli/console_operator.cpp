#include "cli/console_operator.h"

#include "cli/console_output.h"

#include <algorithm>

void ConsoleOperator::EndBar() {
    if (barLength_ > 0)
        WriteError(QStringLiteral("\n"));
    barLength_ = 0;
}

void ConsoleOperator::ShowMessage(const QString& text) {
    EndBar();
    WriteError(text + QLatin1Char('\n'));
}

void ConsoleOperator::ShowProgress(const QString& text) {
    const std::optional<UploadProgress> progress = ReadProgressText(text);
    if (!progress) {
        EndBar(); // between uploads: the finished bar stays on screen
        logged_.reset();
        return;
    }
    if (terminal_) {
        const QString bar = ProgressBar(*progress);
        // Blanks over what a longer bar of the file before left behind.
        const qsizetype blanks = std::max<qsizetype>(0, barLength_ - bar.size());
        WriteError(QLatin1Char('\r') + bar + QString(blanks, QLatin1Char(' ')));
        barLength_ = bar.size();
        return;
    }
    const bool newTenth = !logged_ || logged_->name != progress->name ||
                          logged_->percent / 10 != progress->percent / 10;
    if (newTenth) {
        WriteError(ProgressLine(*progress) + QLatin1Char('\n'));
        logged_ = progress;
    }
}
