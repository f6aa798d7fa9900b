/*
 * Turns values the caller already holds into the text that info and list print, and touches
 * neither the controller nor an output stream. The two formatters each have a JSON branch, which
 * passes the controller's texts on unescaped through ToUnicode, and a text branch, which escapes
 * them so that a control character cannot split a line. MakeLastListing cuts the newest listing
 * out of a snapshot and trims its names.
 */
#include "cli/card_report.h"

#include "cli/console_output.h"
#include "common/escaped_text.h"
#include "info/real_format.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Scripts read the numbers, so the point is the separator whatever the locale.
QString Real(double value) {
    return FormatReal(value, QLatin1Char('.'));
}

QString Lines(const QList<std::pair<QString, QString>>& namedValues) {
    QString text;
    for (const auto& [name, value] : namedValues)
        text += name + QStringLiteral(": ") + value + QLatin1Char('\n');
    return text;
}

} // namespace

std::optional<CardListing> MakeLastListing(const CardListingSnapshot& listing) {
    if (!listing.complete)
        return std::nullopt;
    CardListing last{.dropped = listing.lastDropped};
    // Entries before lastStart belong to earlier listings and are left out: with lastStart 3 and
    // five entries, indexes 3 and 4 are taken.
    for (qsizetype i = listing.lastStart; i < listing.entries.size(); ++i)
        last.files.append({Trim(listing.entries[i].name), listing.entries[i].status});
    return last;
}

QString FormatDeviceReport(const ControllerReport& report, bool json) {
    const std::optional<int64_t>& freeBytes = report.freeBytes;
    if (json) {
        QJsonObject object{{QStringLiteral("serial"), ToUnicode(report.serial)},
                           {QStringLiteral("minimum"), report.minimum},
                           {QStringLiteral("maximum"), report.maximum},
                           {QStringLiteral("mode"), report.mode},
                           {QStringLiteral("state"), report.state},
                           {QStringLiteral("accuracy"), report.accuracy},
                           {QStringLiteral("firmware"), ToUnicode(report.firmwareText)}};
        // The key is present even without a figure: a default QJsonValue is null, so a script
        // finds "free": null, while the text form drops the line.
        object.insert(QStringLiteral("free"),
                      freeBytes ? QJsonValue(qint64(*freeBytes)) : QJsonValue());
        return JsonLine(object);
    }
    QList<std::pair<QString, QString>> lines{
        {QStringLiteral("serial"), EscapedText(report.serial)},
        {QStringLiteral("minimum"), Real(report.minimum)},
        {QStringLiteral("maximum"), Real(report.maximum)},
        {QStringLiteral("mode"), Real(report.mode)},
        {QStringLiteral("state"), FormatInteger(report.state)},
        {QStringLiteral("accuracy"), FormatInteger(report.accuracy)},
        {QStringLiteral("firmware"), EscapedText(report.firmwareText)}};
    if (freeBytes)
        lines.append({QStringLiteral("free"), QString::number(*freeBytes)});
    return Lines(lines);
}

QString FormatCardFiles(const QList<CardFileReport>& files, std::optional<int64_t> freeBytes,
                        bool json) {
    if (json) {
        QJsonArray array;
        for (const CardFileReport& file : files)
            array.append(QJsonObject{{QStringLiteral("name"), ToUnicode(file.name)},
                                     {QStringLiteral("status"), file.status}});
        return JsonLine(array);
    }
    QString text;
    // Eight places hold the longest card name, so the statuses line up. leftJustified does not
    // cut: a name that escaping made longer keeps its whole text and pushes its status to the
    // right.
    for (const CardFileReport& file : files)
        text += EscapedText(file.name).leftJustified(8) + QStringLiteral("  ") +
                QString::number(file.status) + QLatin1Char('\n');
    if (freeBytes)
        text += QStringLiteral("free: ") + QString::number(*freeBytes) + QLatin1Char('\n');
    return text;
}
