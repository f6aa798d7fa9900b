#include "cli/journal_filter.h"

#include "transfer/journal_entries.h"

#include <QDir>
#include <QFileInfo>

namespace {

// File names compare as the system that keeps the journal compares them.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseSensitive;
#endif

bool ControllerMatches(const JournalController& controller, const QString& wanted) {
    const QString address = QStringLiteral("%1:%2").arg(controller.host).arg(controller.port);
    return wanted.compare(controller.host, Qt::CaseInsensitive) == 0 ||
           wanted.compare(address, Qt::CaseInsensitive) == 0 ||
           (!controller.serial.isEmpty() && FromUnicode(wanted) == controller.serial);
}

// A name with a folder is a path: it names one file, wherever it was given from.
bool SourceMatches(const QString& source, const QString& wanted) {
    const QString journalSource = QDir::fromNativeSeparators(source);
    const QString wantedPath = QDir::fromNativeSeparators(wanted);
    if (wantedPath.contains(QLatin1Char('/')))
        return QFileInfo(wantedPath).absoluteFilePath().compare(journalSource, FileNameCase) == 0;
    return SourceFileName(source).compare(wantedPath, FileNameCase) == 0;
}

} // namespace

bool JournalFilter::Matches(const JournalEntry& entry) const {
    return (!since.isValid() || entry.time >= since) &&
           (controller.isEmpty() || ControllerMatches(entry.controller, controller)) &&
           (file.isEmpty() || SourceMatches(entry.source, file)) &&
           (card.isEmpty() || entry.cardName == card);
}
