/*
 * Supplies the Russian wording for the journal window, its cells, captions and messages. Outcome
 * codes are looked up in small tables and put after a colon or in brackets. Details, paths,
 * addresses and PC names taken from outside go through VisibleText before they are shown. The
 * functions keep no state, so the same input gives the same text to the filter and to the table.
 */
#include "app/journal_texts.h"

#include "app/window_texts.h"
#include "transfer/journal_entries.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

using Wording = std::pair<const char*, const char*>;

// The codes the card session writes as an outcome's detail, worded.
const Wording ProvenHow[] = {
    {"acknowledged", "подтверждён"},
    {"listing", "по списку"},
};

// The codes are compared exactly, case included, so a code changed where it is written has to be
// changed here too; until then the bare code is shown.
const Wording RefusalReasons[] = {
    {"no-card-name", "нет имени для карты"},
    {"same-card-name", "имя на карте у другого файла"},
    {"line-check", "ошибки в строках"},
    {"no-space", "нет места на карте"},
    {"unreadable", "файл не читается"},
    {"card-name-held", "имя на карте занято другим файлом"},
};

const Wording FailureReasons[] = {
    {"connection-refused", "нет связи с рольгангом"},
    {"no-answer", "рольганг не отвечает"},
    {"bad-reply", "непонятный ответ рольганга"},
    {"no-acknowledgement", "нет подтверждения от рольганга"},
    {"link-lost", "связь прервалась"},
    {"send-incomplete", "передача не закончена"},
    {"in-use", "рольганг занят другой программой"},
};

const Wording DeletedHow[] = {
    {"one", "один файл"},
    {"all", "все файлы"},
    {"before", "перед загрузкой"},
};

// The detail worded where its code is known, otherwise as the journal has it.
template <size_t N> QString Worded(const Wording (&wordings)[N], const QString& detail) {
    for (const auto& [code, words] : wordings)
        if (detail == QLatin1String(code))
            return QString::fromUtf8(words);
    return VisibleText(detail);
}

// An empty detail leaves the outcome without a dangling colon.
QString WithDetail(const QString& outcome, const QString& detail) {
    return detail.isEmpty() ? outcome : outcome + QStringLiteral(": ") + detail;
}

// The detail listing gives «на карте (по списку)». Both values go into one arg call, so a percent
// sign and digit inside a detail are not taken for a placeholder.
QString InBrackets(const QString& outcome, const QString& detail) {
    return detail.isEmpty() ? outcome : QStringLiteral("%1 (%2)").arg(outcome, detail);
}

} // namespace

QString JournalMenuText() {
    return QStringLiteral("Журнал");
}

QString JournalWindowTitle() {
    return QStringLiteral("Журнал загрузок");
}

// The order has to follow JournalTableModel::Column, since the header takes a title by its
// column's number.
QStringList JournalColumnTitles() {
    return {QStringLiteral("Время"),        QStringLiteral("Рольганг"), QStringLiteral("Файл"),
            QStringLiteral("Имя на карте"), QStringLiteral("Байт"),     QStringLiteral("Итог")};
}

QString JournalFilterCaption() {
    return QStringLiteral("Отбор:");
}

QString JournalFilterHint() {
    return QStringLiteral("время, рольганг, файл, имя на карте, байт или итог");
}

QString JournalTimeText(qint64 msecsSinceEpoch, int offsetSeconds) {
    constexpr qint64 DaySeconds = 24 * 3600;
    constexpr qint64 EpochJulianDay = 2440588; // 1 January 1970
    // Plain division rounds toward zero and would put moments before 1970 a step too late: -1 ms
    // divided by 1000 gives 0, here -1. It also keeps second within 0 to 86399.
    const auto floorDivided = [](qint64 value, qint64 by) {
        return (value >= 0 ? value : value - by + 1) / by;
    };
    const qint64 local = floorDivided(msecsSinceEpoch, 1000) + offsetSeconds;
    const qint64 days = floorDivided(local, DaySeconds);
    const qint64 second = local - days * DaySeconds;
    const QDate date = QDate::fromJulianDay(days + EpochJulianDay);
    // Every part has to fit two digits, so the year is split: 1970 becomes 19 and 70.
    const int parts[] = {date.day(),        date.month(),       date.year() / 100,
                         date.year() % 100, int(second / 3600), int(second / 60 % 60),
                         int(second % 60)};
    QString text(QStringLiteral("00.00.0000 00:00:00"));
    // Where each pair of digits starts in the pattern, in the same order as parts. The two arrays
    // must keep the same length.
    const int at[] = {0, 3, 6, 8, 11, 14, 17};
    for (size_t i = 0; i < std::size(parts); ++i) {
        text[at[i]] = QLatin1Char(char('0' + parts[i] / 10));
        text[at[i] + 1] = QLatin1Char(char('0' + parts[i] % 10));
    }
    return text;
}

QString JournalControllerText(const JournalController& controller) {
    const QString address = QStringLiteral("%1:%2").arg(controller.host).arg(controller.port);
    if (controller.serial.isEmpty())
        return VisibleText(address);
    return VisibleText(QStringLiteral("%1, № %2").arg(address, ToUnicode(controller.serial)));
}

QString JournalFileText(const QString& source) {
    // The cell shows the name alone; the row's tip has the whole path.
    return VisibleText(SourceFileName(source));
}

QString JournalPcText(const QString& pc) {
    return QStringLiteral("Компьютер: ") + VisibleText(pc);
}

// Says how in brackets for a proven or deleted file and why after a colon for a refusal or
// failure. The other outcomes ignore the detail.
QString JournalOutcomeText(JournalOutcome outcome, const QString& detail) {
    switch (outcome) {
    case JournalOutcome::Attempt:
        // Still going, or broken off with its program.
        return QStringLiteral("загрузка начата, не завершена");
    case JournalOutcome::Sent:
        return QStringLiteral("отправлен");
    case JournalOutcome::Proven:
        return InBrackets(QStringLiteral("на карте"), Worded(ProvenHow, detail));
    case JournalOutcome::Refused:
        return WithDetail(QStringLiteral("отказ"), Worded(RefusalReasons, detail));
    case JournalOutcome::Failed:
        return WithDetail(QStringLiteral("сбой"), Worded(FailureReasons, detail));
    case JournalOutcome::SourceRemoved:
        return QStringLiteral("исходный файл удалён");
    case JournalOutcome::SourceKept:
        return QStringLiteral("исходный файл не удалось удалить");
    case JournalOutcome::CardFileDeleted:
        return InBrackets(QStringLiteral("удалён с карты"), Worded(DeletedHow, detail));
    }
    // Reached only by a value outside the cases above, which leaves the cell empty.
    return {};
}

QString JournalSaveFileText() {
    return QStringLiteral("Сохранить файл…");
}

QString JournalSaveTitle() {
    return QStringLiteral("Сохранить файл");
}

QString JournalNothingSentText() {
    return QStringLiteral("Файл не отправлялся: сохранять нечего");
}

QString JournalBodyGoneText() {
    return QStringLiteral("Файл больше не хранится в журнале");
}

QString JournalFileExistsText(const QString& path) {
    return QStringLiteral("Файл %1 уже существует. Он оставлен как есть: выберите другое имя.")
        .arg(VisibleText(QDir::toNativeSeparators(path)));
}

QString JournalSaveFailedText(const QString& path, const QString& reason) {
    // One arg call fills both places at once; with two calls, a %2 in the path would be replaced
    // by the reason.
    return QStringLiteral("Не удалось сохранить файл %1: %2")
        .arg(VisibleText(QDir::toNativeSeparators(path)), VisibleText(reason));
}
