#include "cli/journal_command.h"

#include "cli/console_output.h"
#include "cli/transfer_texts.h"
#include "common/escaped_text.h"
#include "journal/journal_line.h"
#include "journal/journal_location.h"
#include "journal/journal_store.h"
#include "transfer/journal_entries.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Printed a piece at a time: a journal of years is not held whole.
constexpr qsizetype PrintPiece = 64 * 1024;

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
    return SourceFileName(source);
}

QString OutcomeText(const JournalEntry& entry) {
    const QString name = OutcomeName(entry.outcome);
    return entry.detail.isEmpty() ? name : name + QStringLiteral(": ") + entry.detail;
}

// Time, controller, file, card name, bytes, outcome: columns the eye can follow.
QString EntryLine(const JournalEntry& entry) {
    const QString columns[] = {
        entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        EscapedText(ControllerText(entry.controller)).leftJustified(21),
        EscapedText(FileText(entry.source)).leftJustified(16),
        EscapedText(entry.cardName).leftJustified(8),
        QString::number(entry.bytes).rightJustified(9),
        EscapedText(OutcomeText(entry)),
    };
    QString line;
    for (const QString& column : columns)
        line += (line.isEmpty() ? QString() : QStringLiteral("  ")) + column;
    return line + QLatin1Char('\n');
}

// The line as the journal stores it, each character that would act on the
// terminal escaped the JSON way (the values read back the same).
QString JsonText(const JournalEntry& entry) {
    return JsonLine(QJsonDocument::fromJson(JournalLine(entry)).object());
}

} // namespace

ExitStatus RunJournal(const CliRequest& request) {
    JournalStore store(JournalFolder());
    QString printed;
    try {
        if (const auto fault = store.Open(); fault && !store.IsOpen())
            throw *fault;
        const JournalFilter& filter = request.journal;
        JournalQuery query;
        query.since = filter.since;
        query.cardName = filter.card;
        query.matches = [&](const JournalEntry& entry) { return filter.Matches(entry); };
        store.Read(query, [&](const JournalEntry& entry) {
            printed += request.json ? JsonText(entry) : EntryLine(entry);
            if (printed.size() >= PrintPiece) {
                WriteOut(printed);
                printed.clear();
            }
        });
    } catch (const JournalFault& fault) {
        WriteOut(printed);
        ReportError(JournalFaultText(fault));
        return ExitTransferFailed;
    }
    WriteOut(printed);
    return ExitSuccess;
}
