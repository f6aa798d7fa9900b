#include "cli/console_operator.h"

#include "cli/console_output.h"
#include "cli/stop_request.h"
#include "cli/transfer_texts.h"

#include <algorithm>

void ConsoleOperator::EndBar() {
    if (barLength_ > 0)
        WriteError(QStringLiteral("\n"));
    barLength_ = 0;
}

void ConsoleOperator::Tell(const TransferNotice& notice) {
    EndBar();
    WriteError(NoticeText(notice) + QLatin1Char('\n'));
}

bool ConsoleOperator::CloseRequested() const {
    return StopRequested();
}

void ConsoleOperator::EndProgress() {
    EndBar(); // between uploads: the finished bar stays on screen
    loggedTenth_.reset();
}

void ConsoleOperator::ShowProgress(const UploadProgress& progress) {
    if (terminal_) {
        const QString bar = ProgressBar(progress);
        // Blanks over what a longer bar of the file before left behind.
        const qsizetype blanks = std::max<qsizetype>(0, barLength_ - bar.size());
        WriteError(QLatin1Char('\r') + bar + QString(blanks, QLatin1Char(' ')));
        barLength_ = bar.size();
        return;
    }
    const std::pair<QString, int> tenth{progress.name, ProgressPercent(progress) / 10};
    if (tenth != loggedTenth_) {
        WriteError(ProgressLine(progress) + QLatin1Char('\n'));
        loggedTenth_ = tenth;
    }
}
