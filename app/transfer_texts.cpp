/*
 * Turns the transfer's notices, refusals and journal faults into Russian sentences for the
 * operator. NoticeTexts sends a notice through the NoticeWording visitor, which returns one string
 * for each box and draws on the same functions the header offers, such as RefusalReasonText and
 * JournalFaultText. ToldAtPassEnd says which notices can wait, and PassEndText joins their texts.
 * No state is kept between calls.
 */
#include "app/transfer_texts.h"

#include "app/window_texts.h"
#include "transfer/journal_entries.h"
#include "transfer/upload_body.h"

#include <QDir>

namespace {

QString NotUploadedText(const QString& shown, const QString& reason) {
    // Name and reason go in with one arg call: with two, a name such as «50%2.txt» would receive
    // the reason in its middle.
    return QStringLiteral("Файл %1 не загружен: %2").arg(VisibleText(shown), reason);
}

// Where the card file a refused file would replace came from: the whole
// path, since a file of the same name in another folder is another cut list.
QString HeldCardFileOrigin(const FileCheck& check) {
    if (!check.cardNameHeldBy)
        return QStringLiteral("из файла, о котором на этом компьютере нет записи");
    const JournalEntry& held = *check.cardNameHeldBy;
    // The second place is filled only when MadeElsewhere says so, and brings its own leading
    // space: «из файла C:\a.txt компьютера PC2 (05.01.2027 10:15)». Otherwise it is empty and the
    // date follows the path.
    return QStringLiteral("из файла %1%2 (%3)")
        .arg(VisibleText(QDir::toNativeSeparators(held.source)),
             !MadeElsewhere(held) ? QString()
                                  : QStringLiteral(" компьютера ") + VisibleText(held.pc),
             held.time.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

QString CardNameHeldText(const FileCheck& check) {
    return QStringLiteral("На карте уже есть %1 %2. Файл %3 не загружен.")
        .arg(VisibleText(ToUnicode(ListedCardName(check.name.deviceName))),
             HeldCardFileOrigin(check), VisibleText(check.file.shown));
}

// The texts of each notice.
struct NoticeWording {
    QStringList operator()(const FileRefused& refused) const {
        const FileCheck& check = refused.check;
        // A held card name has a sentence of its own, and the other refusals fit one sentence with
        // their reason; only a failed line check can fill several boxes. A renamed file with two
        // line faults gives three: the rename first, then one for each fault.
        if (check.refusal == RefusalKind::CardNameHeld)
            return {CardNameHeldText(check)};
        if (check.refusal != RefusalKind::LineCheck)
            return {NotUploadedText(check.file.shown, RefusalReasonText(refused))};
        QStringList texts;
        if (const auto renamed = RenameNoticeText(check.name))
            texts.append(*renamed);
        for (const LineFault& fault : check.lineFaults)
            texts.append(LineFaultText(fault));
        return texts;
    }
    QStringList operator()(const FileRenamed& renamed) const {
        return {RenameNoticeText(renamed.name).value_or(QString())};
    }
    QStringList operator()(const FilesWillNotGo& refused) const {
        QString text =
            refused.cardLeftAsIs
                ? QStringLiteral("Карта памяти не очищена: ни один файл не может быть загружен")
                : QStringLiteral("Эти файлы не будут загружены:");
        // The refused files go into the same text under the heading, so two files make one box of
        // three lines, not three boxes.
        for (const FileRefused& file : refused.files)
            text += QLatin1Char('\n') + VisibleText(file.check.file.shown) + QStringLiteral(": ") +
                    RefusalReasonText(file);
        return {text};
    }
    QStringList operator()(const FileUnconfirmed& file) const {
        return {QStringLiteral("Файл ") + VisibleText(file.shown) +
                QStringLiteral(" оставлен на диске: не удалось подтвердить, что он записан на "
                               "карту памяти")};
    }
    QStringList operator()(const FileChangedDuringUpload& file) const {
        return {
            QStringLiteral("Файл %1 изменился во время загрузки: оставлен на диске; на карте "
                           "памяти версия, прочитанная в %2")
                .arg(VisibleText(file.shown), file.readAt.toString(QStringLiteral("HH:mm:ss")))};
    }
    QStringList operator()(const FileNotRemoved& file) const {
        // The system's own words stay in the journal.
        return {QStringLiteral("Файл %1 записан на карту памяти, но не удалён с диска: он только "
                               "для чтения или открыт другой программой")
                    .arg(VisibleText(file.shown))};
    }
    QStringList operator()(const JournalTrouble& notice) const {
        return {JournalFaultText(notice.fault)};
    }
    QStringList operator()(const ShopJournalBack& notice) const {
        return {ShopJournalBackText(notice.shop)};
    }
};

} // namespace

QString JournalFaultSentence(const JournalFault& fault) {
    const QString path = VisibleText(fault.path);
    // The colon belongs to the reason, so a fault without one leaves just the path and the full
    // stop. ShopStatusLine relies on this when it clears the reason for its short line.
    const QString why =
        fault.reason.isEmpty() ? QString() : VisibleText(QStringLiteral(": ") + fault.reason);
    // NotAFile, Newer, ShopPasswordInSetting and ShopNewer have no second place in their
    // sentences: a reason given with them is not shown.
    switch (fault.kind) {
    case JournalFaultKind::Unwritable:
        return QStringLiteral("Не удалось записать журнал загрузок %1%2.").arg(path, why);
    case JournalFaultKind::NotAFile:
        return QStringLiteral("Журнал загрузок %1 — не файл.").arg(path);
    case JournalFaultKind::Damaged:
        // An empty `keptAs` means no copy can be named, so the sentence stops at the damage.
        // JournalFaultText makes the same distinction before it adds its ending.
        if (fault.keptAs.isEmpty())
            return QStringLiteral("Журнал загрузок %1 повреждён%2.").arg(path, why);
        return QStringLiteral(
                   "Журнал загрузок %1 был повреждён%2. Он сохранён как %3, начат новый.")
            .arg(path, why, VisibleText(fault.keptAs));
    case JournalFaultKind::Locked:
        return QStringLiteral("Журнал загрузок %1 занят другой программой%2.").arg(path, why);
    case JournalFaultKind::Newer:
        return QStringLiteral("Журнал загрузок %1 записан более новой версией программы и "
                              "оставлен как есть.")
            .arg(path);
    case JournalFaultKind::Full:
        return QStringLiteral("Нет места на диске для журнала загрузок %1%2.").arg(path, why);
    case JournalFaultKind::ShopAway:
        return QStringLiteral("Общий журнал цеха %1 недоступен%2.").arg(path, why);
    case JournalFaultKind::ShopRefused:
        return QStringLiteral("Сервер общего журнала цеха %1 не принял программу%2.")
            .arg(path, why);
    case JournalFaultKind::ShopPasswordInSetting:
        return QStringLiteral("В настройке общего журнала цеха %1 указан пароль: он не "
                              "передаётся, пароль хранится в файле pgpass.")
            .arg(path);
    case JournalFaultKind::ShopNewer:
        return QStringLiteral("Общий журнал цеха %1 записан более новой версией программы и "
                              "оставлен как есть.")
            .arg(path);
    }
    return path;
}

QString ShopJournalBackText(const QString& shop) {
    return QStringLiteral("Общий журнал цеха %1 снова доступен: записи этого компьютера переданы.")
        .arg(VisibleText(shop));
}

QString JournalFaultText(const JournalFault& fault) {
    // A damaged journal set aside is written on at once: the new one.
    if (fault.kind == JournalFaultKind::Damaged && !fault.keptAs.isEmpty())
        return JournalFaultSentence(fault);
    // A shop fault promises that the records will be sent on later, any other that the journal
    // itself will be completed. The case above has to return first, or a journal already begun
    // anew would get that second promise.
    if (fault.OfShop())
        return JournalFaultSentence(fault) +
               QStringLiteral(" Загрузка продолжается: записи хранятся на этом компьютере и будут "
                              "переданы, когда сервер ответит.");
    return JournalFaultSentence(fault) +
           QStringLiteral(" Загрузка продолжается, журнал будет дописан позже.");
}

QString FirmwareTakesNoUploadsText() {
    return QStringLiteral("Рольганг подключен, но версия прошивки не поддерживает загрузку");
}

QString TransferRefusedText(const TransferRefused& refused) {
    switch (refused.why) {
    case TransferRefusal::SourceFolderMissing:
        return QStringLiteral("Исходный каталог не найден: ") + VisibleText(refused.folder);
    case TransferRefusal::NoCutListInSourceFolder:
        return QStringLiteral("В исходном каталоге нет файлов для загрузки: ") +
               VisibleText(refused.folder);
    }
    return {};
}

QString LineFaultText(const LineFault& fault) {
    switch (fault.kind) {
    // The first two faults quote the size field; an overlong line is not quoted, only the limit is
    // told.
    case LineFaultKind::SizeCharacter:
        return QStringLiteral("Ошибка в файле: Неправильный размер, недопустимые символы - ") +
               VisibleText(fault.sizeField);
    case LineFaultKind::SecondPoint:
        return QStringLiteral("Ошибка в файле: Встретилась десятичная точка в размере более "
                              "одного раза - ") +
               VisibleText(fault.sizeField);
    case LineFaultKind::TooLong:
        return QStringLiteral("Ошибка в файле: строка длиннее %1 символов").arg(MaxCutLineLength);
    }
    return {};
}

std::optional<QString> RenameNoticeText(const CardName& name) {
    // An empty `renamedFrom` is the sign that the name was kept; NoticeWording then puts no rename
    // box before the line faults.
    if (!name.renamedFrom)
        return std::nullopt;
    return QStringLiteral("Имя файла ") + VisibleText(*name.renamedFrom) +
           QStringLiteral(" изменено на ") + VisibleText(name.deviceName);
}

QString RefusalReasonText(const FileRefused& refused) {
    const FileCheck& check = refused.check;
    // A check without a refusal is worded as unreadable. With no fault recorded either,
    // SystemFaultText gets Other and the reason reads «не удалось прочитать: системная ошибка».
    switch (check.refusal.value_or(RefusalKind::Unreadable)) {
    case RefusalKind::Unreadable:
        return QStringLiteral("не удалось прочитать: ") +
               SystemFaultText(check.unreadableFault ? check.unreadableFault->kind
                                                     : SystemFault::Other);
    case RefusalKind::NoCardName:
        return QStringLiteral("в его имени нет символов, допустимых на карте памяти");
    case RefusalKind::SameCardName:
        return QStringLiteral("на карте памяти у него было бы то же имя %1, что у файла %2")
            .arg(VisibleText(ListedCardName(check.name.deviceName)),
                 VisibleText(refused.check.cardNameHolder));
    case RefusalKind::LineCheck:
        return QStringLiteral("строка %1: %2")
            .arg(check.lineFaults.first().lineNumber)
            .arg(LineFaultText(check.lineFaults.first()));
    case RefusalKind::NoSpace:
        // Chained arg calls fill the lowest place first, so the free space must come before the
        // size: 500 and 800 give «свободно 500 байт, а в файле 800 байт». A missing `tooLargeFor`
        // counts as 0.
        return QStringLiteral("на карте памяти свободно %1 байт, а в файле %2 байт")
            .arg(check.tooLargeFor.value_or(0))
            .arg(check.bodySize);
    case RefusalKind::CardNameHeld:
        return QStringLiteral("на карте памяти уже есть %1 %2")
            .arg(ToUnicode(ListedCardName(check.name.deviceName)), HeldCardFileOrigin(check));
    }
    return {};
}

QStringList NoticeTexts(const TransferNotice& notice) {
    // The visitor must accept every type the notice can hold, or this does not compile: a new kind
    // of notice needs its own overload.
    return std::visit(NoticeWording{}, notice);
}

bool ToldAtPassEnd(const TransferNotice& notice) {
    // For the notices that answer true here NoticeTexts returns exactly one text, so each gives
    // PassEndText one entry. The line check, which may give several, is kept out.
    if (const auto* refused = std::get_if<FileRefused>(&notice))
        return refused->check.refusal != RefusalKind::LineCheck;
    return std::holds_alternative<FileChangedDuringUpload>(notice);
}

QString PassEndText(const QStringList& texts) {
    // The break stands only between texts: a single text stays as it is, and an empty list gives
    // an empty string.
    return texts.join(QLatin1Char('\n'));
}
