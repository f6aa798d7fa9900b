/*
 * Turns the reports of automatic upload into the four texts of an event line: file, name on the
 * card, what happened and why. For a file's event, the outcome picks the "what" and, with the
 * retry cause, the refusal or the fate of the source file, the "why". Reports that concern no file
 * leave the names empty. The functions keep no state, and an empty "why" means there is nothing to
 * add.
 */
#include "app/auto_upload_texts.h"

#include "app/transfer_texts.h"
#include "app/window_texts.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Keeps only the part after the last slash: "/cuts/day/a.txt" gives "a.txt".
QString FileNameText(const QString& path) {
    return VisibleText(QFileInfo(path).fileName());
}

// The whole path is kept, with the platform's own separators: on Windows "C:/cuts" is shown as
// "C:\cuts".
QString FolderText(const QString& folder) {
    return VisibleText(QDir::toNativeSeparators(folder));
}

QString RetryReasonText(RetryCause cause) {
    switch (cause) {
    case RetryCause::LinkDown:
        return QStringLiteral("Нет связи с рольгангом");
    case RetryCause::NoAcknowledgement:
        return QStringLiteral("Нет подтверждения от рольганга");
    case RetryCause::NotReady:
        return QStringLiteral("рольганг ещё передавал список файлов карты памяти");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so that a
    // compiler can warn when a new cause is left out.
    return {};
}

// Why a file that went is still in the folder.
QString SourceReasonText(const FileOutcome& file) {
    // Each text has to read on from "sent" or "loaded" in the same event line, since WhyText()
    // uses it for those two outcomes only.
    switch (file.source) {
    case SourceFate::Kept:
        return QStringLiteral("оставлен на диске: не удалось подтвердить, что он записан на "
                              "карту памяти");
    case SourceFate::ChangedSinceRead:
        // The time is when the file was read for the upload, not when the change was noticed: a
        // read at five past nine in the morning shows as 09:05:00.
        return QStringLiteral("изменился во время загрузки: оставлен на диске; на карте памяти "
                              "версия, прочитанная в %1")
            .arg(file.check.read.ReadAt.toString(QStringLiteral("HH:mm:ss")));
    case SourceFate::NotRemoved:
        return QStringLiteral("не удалён с диска: он только для чтения или открыт другой "
                              "программой");
    case SourceFate::LeftFolder:
        return QStringLiteral("исчез из каталога до удаления");
    // A file that was removed needs no explanation, so this ends in the empty text below.
    case SourceFate::Removed:
        break;
    }
    return {};
}

QString WhatText(WatchOutcome outcome) {
    // Sent and Confirmed differ on purpose: the first says only that the file went out, the second
    // that it is on the card.
    switch (outcome) {
    case WatchOutcome::Sent:
        return QStringLiteral("отправлен на карту памяти");
    case WatchOutcome::Confirmed:
        return QStringLiteral("загружен на карту памяти");
    case WatchOutcome::Deleted:
        return QStringLiteral("загружен на карту памяти и удалён с диска");
    case WatchOutcome::Skipped:
        return QStringLiteral("не загружен");
    case WatchOutcome::Retry:
        return QStringLiteral("будет загружен снова");
    case WatchOutcome::OnCard:
        return QStringLiteral("уже на карте памяти");
    case WatchOutcome::Held:
        return QStringLiteral("ждёт");
    }
    return {};
}

QString WhyText(const WatchEvent& event, bool deleteAfter) {
    switch (event.outcome) {
    case WatchOutcome::Skipped:
        // Skipped has two origins. With failures above zero the file was given up after repeated
        // tries: 3 failures with LinkDown give "3 раза подряд: Нет связи с рольгангом; ждёт, пока
        // файл изменится". With zero the file itself was refused, and the reason comes from its
        // check.
        if (event.failures > 0)
            return QStringLiteral("%1 раза подряд: %2; ждёт, пока файл изменится")
                .arg(event.failures)
                .arg(RetryReasonText(event.retryCause));
        return RefusalReasonText(FileRefused{event.file.check});
    // A single retry names just the cause; the count of failures appears only once the file is
    // skipped.
    case WatchOutcome::Retry:
        return RetryReasonText(event.retryCause);
    case WatchOutcome::OnCard:
        return QStringLiteral("эта версия файла уже загружена");
    case WatchOutcome::Held:
        return QStringLiteral("файл открыт другой программой для записи; будет загружен, когда "
                              "она его закроет");
    case WatchOutcome::Sent:
    case WatchOutcome::Confirmed:
        // Without deletion after upload the file is meant to stay in the folder, so its staying
        // there is not explained.
        return deleteAfter ? SourceReasonText(event.file) : QString();
    // The "what" text already says that the file was loaded and deleted.
    case WatchOutcome::Deleted:
        break;
    }
    return {};
}

} // namespace

// `deleteAfter` affects the reason alone; the outcome text depends only on the event.
EventTexts WatchEventTexts(const WatchEvent& event, bool deleteAfter) {
    return {.file = FileNameText(event.file.path),
            .cardName = VisibleText(event.file.CardName()),
            .what = WhatText(event.outcome),
            .why = WhyText(event, deleteAfter)};
}

EventTexts FolderWatchedTexts(const QString& folder) {
    return {.file = FolderText(folder),
            .cardName = {},
            .what = QStringLiteral("автозагрузка из каталога"),
            .why = {}};
}

EventTexts FolderAwayTexts(const QString& folder) {
    return {.file = FolderText(folder),
            .cardName = {},
            .what = QStringLiteral("каталог недоступен"),
            .why = QStringLiteral("файлы будут загружены, когда он снова станет доступен")};
}

EventTexts NoSourceFolderTexts() {
    return {.file = {},
            .cardName = {},
            .what = QStringLiteral("автозагрузка ждёт"),
            .why = QStringLiteral("исходный каталог не выбран")};
}

EventTexts LinkDownTexts(const WatchLinkTrouble& trouble) {
    // The trouble is either a link fault or firmware that takes no uploads. get_if gives null when
    // it is not a link fault, and the firmware text is used then.
    const auto* fault = std::get_if<LinkFault>(&trouble);
    return {.file = {},
            .cardName = {},
            .what = QStringLiteral("автозагрузка ждёт рольганг"),
            .why = fault ? LinkFaultText(*fault) : FirmwareTakesNoUploadsText()};
}

EventTexts LinkUpTexts() {
    return {.file = {},
            .cardName = {},
            .what = QStringLiteral("связь с рольгангом восстановлена"),
            .why = {}};
}

// Shares its "what" with LinkDownTexts(): in both cases the upload waits for the controller, and
// only the reason tells them apart.
EventTexts ControllerInUseTexts(const std::optional<LockHolder>& holder) {
    return {.file = {},
            .cardName = {},
            .what = QStringLiteral("автозагрузка ждёт рольганг"),
            .why = ControllerInUseText(holder)};
}

EventTexts JournalFaultTexts(const JournalFault& fault) {
    return {.file = {},
            .cardName = {},
            .what = QStringLiteral("журнал загрузок"),
            .why = JournalFaultText(fault)};
}

EventTexts ShopJournalBackTexts(const QString& shop) {
    return {.file = {},
            .cardName = {},
            .what = QStringLiteral("журнал загрузок"),
            .why = ShopJournalBackText(shop)};
}

EventTexts AutoUploadStoppedTexts() {
    return {
        .file = {}, .cardName = {}, .what = QStringLiteral("автозагрузка остановлена"), .why = {}};
}

std::optional<EventTexts> AutoUploadNoticeTexts(const TransferNotice& notice) {
    const auto* renamed = std::get_if<FileRenamed>(&notice);
    // Other notices give no line here; the caller then adds nothing to the events window.
    if (!renamed)
        return std::nullopt;
    // A rename may also have no text of its own, and then it is passed over in the same way.
    const auto text = RenameNoticeText(renamed->name);
    if (!text)
        return std::nullopt;
    // Known by its name, as in the file's other events: the watch gives its path.
    return EventTexts{.file = FileNameText(renamed->shown),
                      .cardName = VisibleText(ListedCardName(renamed->name.deviceName)),
                      .what = QStringLiteral("имя изменено"),
                      .why = *text};
}
