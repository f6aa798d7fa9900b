/*
 * Builds short Russian texts for the windows and makes names that come from outside the program
 * fit to show. VisibleText is the base: the functions that put in a name or path pass it through
 * there first, so a line break inside a name cannot split a label. The fault texts build on each
 * other, FileFaultText taking its reason from SystemFaultText and LinkFaultText the holder's
 * description from ControllerInUseText.
 */
#include "app/window_texts.h"

#include "common/escaped_text.h"
#include "common/percent.h"

#include <QDir>

namespace {
// Statuses above this are not percentages and are not shown.
constexpr int32_t PercentStatusMax = 100;

QString Placeholder(char32_t character) {
    // The pictures lie in the order of the control codes, so a line feed, 0x0A, becomes U+240A.
    // Delete has its picture at U+2421, which that sum does not give, hence its own case; other
    // characters handed in get the replacement character.
    constexpr char16_t ControlPictures = u'\u2400'; // "␀", then one for each up to "␟"
    if (character < 0x20)
        return QChar(char16_t(ControlPictures + character));
    if (character == 0x7F)
        return QStringLiteral("\u2421"); // "␡"
    return QChar(QChar::ReplacementCharacter);
}

} // namespace

QString VisibleText(const QString& text) {
    return ReplaceLayoutCharacters(text, Placeholder);
}

QString VisibleText(const Bytes& text) {
    return VisibleText(ToUnicode(text));
}

QString PlainTextTip(const QString& text) {
    if (text.isEmpty())
        return {};
    // Escaping keeps angle brackets in a name from being read as markup. The style keeps line
    // breaks, which SourceStateText may put in, and stops the tip from wrapping.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

QString CardLineText(const CardEntry& entry) {
    QString line = VisibleText(entry.name);
    // A status of 100 still shows as «100%»; at 101 the name stands alone.
    if (entry.status <= PercentStatusMax)
        line += QStringLiteral("  ") + QString::number(entry.status) + QLatin1Char('%');
    return line;
}

QString FreeSpaceText(std::optional<int64_t> freeBytes) {
    // No value and zero differ: 0 reads «0 байт свободно».
    if (!freeBytes)
        return QStringLiteral("SD карта");
    return QString::number(*freeBytes) + QStringLiteral(" байт свободно");
}

QString ProgressText(const QString& name, int64_t sentBytes, int64_t bodySize) {
    return VisibleText(name) + QLatin1Char(' ') +
           QString::number(UploadPercent(sentBytes, bodySize)) + QStringLiteral("%    ");
}

QString ControllerBusyText() {
    return QStringLiteral("Рольганг занят другой программой");
}

QString ControllerInUseText(const std::optional<LockHolder>& holder) {
    QString who;
    // Computer and start time go in only if known: program «loader» with just pid 42 gives «
    // (loader, pid 42)». Without a holder there are no brackets at all.
    if (holder) {
        who = QStringLiteral(" (") + VisibleText(holder->program);
        if (!holder->pc.isEmpty())
            who += QStringLiteral(" на компьютере ") + VisibleText(holder->pc);
        who += QStringLiteral(", pid ") + QString::number(holder->pid);
        if (holder->since.isValid())
            who += QStringLiteral(", с ") +
                   holder->since.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        who += QLatin1Char(')');
    }
    return ControllerBusyText() + who + QStringLiteral(". Повторите, когда она закончит работу.");
}

QString LinkFaultText(const LinkFault& fault) {
    switch (fault.kind) {
    case LinkFaultKind::NoAcknowledgement:
        return QStringLiteral("Нет подтверждения от рольганга");
    case LinkFaultKind::InUse:
        return ControllerInUseText(fault.holder);
    case LinkFaultKind::LockUnavailable: {
        const LockProblem problem = fault.lock.value_or(LockProblem{});
        return QStringLiteral("Не удаётся создать файл блокировки рольганга %1: %2")
            .arg(VisibleText(problem.path), VisibleText(problem.reason));
    }
    // Named one by one instead of under a default, so a compiler that checks switches can point
    // out a kind added later.
    case LinkFaultKind::ConnectionRefused:
    case LinkFaultKind::NoAnswer:
    case LinkFaultKind::BadReply:
    case LinkFaultKind::LinkLost:
    case LinkFaultKind::SendIncomplete:
        break;
    }
    return QStringLiteral("Нет связи с рольгангом");
}

QString PortRangeText() {
    return QStringLiteral("Порт рольганга должен быть числом от 1 до 65535.");
}

QString SystemFaultText(SystemFault kind) {
    switch (kind) {
    case SystemFault::NotFound:
        return QStringLiteral("файл не найден");
    case SystemFault::AccessDenied:
        return QStringLiteral("нет доступа");
    case SystemFault::SharingViolation:
        return QStringLiteral("файл занят другой программой");
    case SystemFault::NotRegularFile:
        return QStringLiteral("это не обычный файл");
    case SystemFault::DiskFull:
        return QStringLiteral("диск переполнен");
    case SystemFault::Other:
        break;
    }
    return QStringLiteral("системная ошибка");
}

QString FileFaultText(const FileFault& fault) {
    // Any step but Open is worded as a read error. Both wordings take path and reason in the same
    // order, so one arg call serves either.
    const QString what = fault.step == FileFault::Step::Open
                             ? QStringLiteral("Не удалось открыть файл %1: %2")
                             : QStringLiteral("Ошибка чтения файла %1: %2");
    return what.arg(VisibleText(QDir::toNativeSeparators(fault.path)), SystemFaultText(fault.kind));
}
