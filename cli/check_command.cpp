/*
 * Checks the cut lists named on the command line and prints the findings, as one JSON array or as
 * lines of text. RunCheck turns the arguments into paths and these into PassFile values, has
 * CheckPassFiles judge them together, and hands each FileCheck to CheckObject or CheckLines. The
 * refusal decides the verdict in both forms and the exit status, so the three agree.
 */
#include "cli/check_command.h"

#include "cli/console_output.h"
#include "cli/cut_list_arguments.h"
#include "cli/transfer_texts.h"
#include "common/escaped_text.h"
#include "transfer/upload_check.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// The failing lines told per file; beyond them only their number, so that a
// check of any file needs bounded memory.
constexpr qsizetype FailingLinesShown = 1000;

QList<PassFile> PassFiles(const QStringList& paths) {
    QList<PassFile> files;
    for (const QString& path : paths)
        files.append(PassFile::At(path));
    return files;
}

// Callers pass an empty text for "nothing found"; null lets a script tell that from a message
// without comparing strings.
QJsonValue TextOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// failingLines counts every failing line, while lineFaults stops at the limit RunCheck passes: a
// file with 1500 failing lines has 1000 objects in lineFaults and 1500 in failingLines.
QJsonObject CheckObject(const FileCheck& check) {
    QJsonArray lineFaults;
    for (const LineFault& fault : check.lineFaults)
        lineFaults.append(QJsonObject{{QStringLiteral("line"), qint64(fault.lineNumber)},
                                      {QStringLiteral("message"), LineFaultText(fault)}});
    return QJsonObject{
        {QStringLiteral("path"), check.file.shown},
        {QStringLiteral("cardName"), ToUnicode(check.name.deviceName)},
        {QStringLiteral("goes"), !check.refusal},
        {QStringLiteral("renameNotice"),
         TextOrNull(check.name.renamedFrom ? RenamedText(check.file.shown, check.name)
                                           : QString())},
        {QStringLiteral("sameCardNameAs"), TextOrNull(check.cardNameHolder)},
        {QStringLiteral("unreadable"), TextOrNull(check.unreadableReason)},
        {QStringLiteral("lineFaults"), lineFaults},
        {QStringLiteral("failingLines"), qint64(check.read.FailingLineCount)}};
}

// What the operator reads: each finding on a line of its own, led by the
// file (and the line) it is about, then the file's verdict. Names escaped,
// so that a name cannot make lines of its own.
QString CheckLines(const FileCheck& check) {
    const QString file = EscapedText(check.file.shown);
    QString text;
    const auto line = [&](const QString& finding) { text += file + finding + QLatin1Char('\n'); };
    // RenamedText gets the path itself, so this line is added without the lambda, which would put
    // the file's name in front of it.
    if (check.name.renamedFrom)
        text += RenamedText(check.file.shown, check.name) + QLatin1Char('\n');
    if (check.name.deviceName.isEmpty())
        line(QStringLiteral(": its name has no character the card takes"));
    if (!check.cardNameHolder.isEmpty())
        line(QStringLiteral(": has the card name %1 of %2, which goes first")
                 .arg(EscapedText(ListedCardName(check.name.deviceName)),
                      EscapedText(check.cardNameHolder)));
    if (!check.unreadableReason.isEmpty())
        line(QStringLiteral(": cannot be read: ") + EscapedText(check.unreadableReason));
    for (const LineFault& fault : check.lineFaults)
        line(QStringLiteral(":%1: %2").arg(fault.lineNumber).arg(LineFaultText(fault)));
    // Zero counts as false, so the line appears just when some faults were left out: 1500 failing
    // lines with 1000 kept tell of 500 more.
    if (const int64_t more = check.read.FailingLineCount - check.read.FailingLines.size())
        line(QStringLiteral(": %1 more lines fail the check").arg(more));
    if (check.refusal)
        line(QStringLiteral(": would not be uploaded"));
    else
        line(QStringLiteral(": goes to the card as ") + EscapedText(check.name.deviceName));
    return text;
}

} // namespace

ExitStatus RunCheck(const CliRequest& request) {
    // One call takes the whole list, because two files with the same card name can be found only
    // when they are looked at together.
    const QList<FileCheck> checks =
        CheckPassFiles(PassFiles(CutListPaths(request.arguments)), std::nullopt, FailingLinesShown);
    if (request.json) {
        QJsonArray array;
        for (const FileCheck& check : checks)
            array.append(CheckObject(check));
        WriteOut(JsonLine(array));
    } else {
        QString text;
        for (const FileCheck& check : checks)
            text += CheckLines(check);
        WriteOut(text);
    }
    // One refused file makes the exit status a failure even when the others would go. A rename
    // alone does not, since it sets no refusal by itself here.
    const bool allGo = std::none_of(checks.begin(), checks.end(), [](const FileCheck& check) {
        return check.refusal.has_value();
    });
    return allGo ? ExitSuccess : ExitTransferFailed;
}
