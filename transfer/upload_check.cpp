#include "transfer/upload_check.h"

#include "common/errors.h"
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
    name.renamedFrom =
        FitsCodePage(written) ? RenamedFrom(name.upperBase, name.deviceName) : written.toUpper();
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
            check.lineFaults.append(FailingLineFaults(failing));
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
