#include "transfer/upload_check.h"

#include "common/errors.h"
#include "transfer/cut_line_check.h"
#include "transfer/device_name.h"
#include "transfer/source_folder.h"

namespace {

// The card lists eight name bytes of a file.
constexpr qsizetype ListedNameLength = 8;

// The part of a listed name before ".txt", as the operator wrote it.
QString BaseAsWritten(const QString& listedName) {
    const qsizetype extension = listedName.indexOf(QStringLiteral(".txt"), 0, Qt::CaseInsensitive);
    return extension > 0 ? listedName.left(extension) : QString();
}

// The first reason in the order the pass meets them.
std::optional<RefusalKind> FirstRefusal(const FileCheck& check) {
    if (check.name.deviceName.isEmpty())
        return RefusalKind::NoCardName;
    if (check.sameNameAs >= 0)
        return RefusalKind::SameCardName;
    if (!check.unreadableReason.isEmpty())
        return RefusalKind::Unreadable;
    if (check.tooLargeFor)
        return RefusalKind::NoSpace;
    if (!check.lineFaults.isEmpty())
        return RefusalKind::LineCheck;
    return std::nullopt;
}

} // namespace

QString PassFile::Path() const {
    return JoinSourcePath(folder, name);
}

CardName CardNameOf(const QString& listedName) {
    CardName name;
    name.upperBase = UpperBaseName(ListedNameBytes(listedName));
    name.deviceName = MakeDeviceName(name.upperBase);
    const QString written = BaseAsWritten(listedName);
    if (FitsCodePage(written))
        name.renameNotice = RenameNoticeText(name.upperBase, name.deviceName);
    else
        name.renameNotice = QStringLiteral("Имя файла ") + written.toUpper() +
                            QStringLiteral(" изменено на ") + ToUnicode(name.deviceName);
    return name;
}

Bytes ListedCardName(const Bytes& deviceName) {
    return deviceName.left(ListedNameLength);
}

bool FitsCard(int64_t bodySize, const CardSpace& space) {
    return !space.firmware.Acknowledges() || !space.freeBytes || bodySize < *space.freeBytes;
}

std::optional<qsizetype> EarlierSameName(const QList<Bytes>& earlierNames,
                                         const Bytes& deviceName) {
    const Bytes listed = ListedCardName(deviceName);
    for (qsizetype i = 0; i < earlierNames.size(); ++i)
        if (!listed.isEmpty() && ListedCardName(earlierNames[i]) == listed)
            return i;
    return std::nullopt;
}

FileCheck CheckPassFile(const PassFile& file, const QList<Bytes>& earlierNames,
                        std::optional<CardSpace> space, const BodyReading& reading) {
    FileCheck check{.file = file, .name = CardNameOf(file.name)};
    if (const auto earlier = EarlierSameName(earlierNames, check.name.deviceName))
        check.sameNameAs = *earlier;
    try {
        check.read = SurveyCutFile(file.Path(), reading);
        check.bodySize = check.read.BodySize;
        for (const FailingLine& failing : check.read.FailingLines)
            for (const QString& message : FailingLineFaults(failing))
                check.lineFaults.append({failing.number, message});
        if (space && !FitsCard(check.bodySize, *space))
            check.tooLargeFor = space->freeBytes;
    } catch (const CommandError& error) {
        check.unreadableReason = error.text();
    }
    check.refusal = FirstRefusal(check);
    return check;
}

QList<FileCheck> CheckPassFiles(const QList<PassFile>& files, std::optional<CardSpace> space,
                                qsizetype lineFaultsWanted) {
    QList<FileCheck> checks;
    QList<Bytes> earlierNames; // every earlier file's, so that indexes match
    for (const PassFile& file : files) {
        checks.append(
            CheckPassFile(file, earlierNames, space, {.failingLinesWanted = lineFaultsWanted}));
        earlierNames.append(checks.last().name.deviceName);
    }
    return checks;
}

QString NoCardNameText(const QString& shown) {
    return QStringLiteral("Файл ") + shown +
           QStringLiteral(" не загружен: в его имени нет символов, допустимых на карте памяти");
}

QString SameCardNameText(const QString& shown, const QString& earlierShown,
                         const Bytes& deviceName) {
    return QStringLiteral("Файл %1 не загружен: на карте памяти у него было бы то же имя %2, "
                          "что у файла %3")
        .arg(shown, ToUnicode(ListedCardName(deviceName)), earlierShown);
}

QString RefusalReasonText(const FileCheck& check, const QList<FileCheck>& set) {
    switch (check.refusal.value_or(RefusalKind::Unreadable)) {
    case RefusalKind::Unreadable:
        return check.unreadableReason;
    case RefusalKind::NoCardName:
        return QStringLiteral("в его имени нет символов, допустимых на карте памяти");
    case RefusalKind::SameCardName:
        return QStringLiteral("на карте памяти у него было бы то же имя %1, что у файла %2")
            .arg(ToUnicode(ListedCardName(check.name.deviceName)),
                 set[check.sameNameAs].file.shown);
    case RefusalKind::LineCheck:
        return QStringLiteral("строка %1: %2")
            .arg(check.lineFaults.first().lineNumber)
            .arg(check.lineFaults.first().message);
    case RefusalKind::NoSpace:
        return QStringLiteral("на карте памяти свободно %1 байт, а в файле %2 байт")
            .arg(check.tooLargeFor.value_or(0))
            .arg(check.bodySize);
    }
    return {};
}
