#include "cli/journal_command.h"

#include "cli/console_output.h"
#include "journal/journal_line.h"
#include "journal/journal_location.h"
#include "journal/journal_reader.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Printed a piece at a time: a journal of years is not held whole.
constexpr qsizetype PrintPiece = 64 * 1024;

// Every text the journal hands on passes here before it reaches the
// terminal: a file name or a controller's serial number may hold control
// characters, which are escaped so that none acts on the terminal and each
// entry stays one line.
QString TerminalText(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            shown += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\r'))
            shown += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            shown += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            shown += c.unicode() <= 0xFF
                         ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                         : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString ControllerText(const JournalController& controller) {
    const QString address = QStringLiteral("%1:%2").arg(controller.host).arg(controller.port);
    if (controller.serial.isEmpty())
        return address;
    return QStringLiteral("%1 (%2)").arg(address, ToUnicode(controller.serial));
}

// A card file deleted has no source.
QString FileText(const QString& source) {
    if (source.isEmpty())
        return QStringLiteral("-");
    return QFileInfo(QDir::fromNativeSeparators(source)).fileName();
}

QString OutcomeText(const JournalEntry& entry) {
    const QString name = OutcomeName(entry.outcome);
    return entry.detail.isEmpty() ? name : name + QStringLiteral(": ") + entry.detail;
}

// Time, controller, file, card name, bytes, outcome: columns the eye can follow.
QString EntryLine(const JournalEntry& entry) {
    const QString columns[] = {
        entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        TerminalText(ControllerText(entry.controller)).leftJustified(21),
        TerminalText(FileText(entry.source)).leftJustified(16),
        TerminalText(ToUnicode(entry.cardName)).leftJustified(8),
        QString::number(entry.bytes).rightJustified(9),
        TerminalText(OutcomeText(entry)),
    };
    QString line;
    for (const QString& column : columns)
        line += (line.isEmpty() ? QString() : QStringLiteral("  ")) + column;
    return line + QLatin1Char('\n');
}

void TellWhatWasSkipped(const JournalReading& reading) {
    if (reading.tornLines == 1)
        ReportError(QStringLiteral("1 damaged journal line skipped"));
    else if (reading.tornLines > 1)
        ReportError(QStringLiteral("%1 damaged journal lines skipped").arg(reading.tornLines));
    for (const QString& file : reading.unreadable)
        ReportError(QStringLiteral("journal file not read: ") + TerminalText(file));
}

} // namespace

ExitStatus RunJournal(const CliRequest& request) {
    JournalReader reader(JournalFolder());
    QString printed;
    const JournalReading reading = reader.ReadAll([&](const JournalEntry& entry) {
        if (!request.journal.Matches(entry))
            return;
        // JSON as the journal stores it: each line is written the one way.
        printed += request.json ? QString::fromUtf8(JournalLine(entry)) : EntryLine(entry);
        if (printed.size() >= PrintPiece) {
            WriteOut(printed);
            printed.clear();
        }
    });
    WriteOut(printed);
    TellWhatWasSkipped(reading);
    return ExitSuccess;
}
