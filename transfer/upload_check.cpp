#include "transfer/upload_check.h"

#include "common/errors.h"
#include "common/long_path.h"
#include "transfer/device_name.h"
#include "transfer/source_folder.h"

#include <QFileInfo>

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
    if (!check.cardNameHolder.isEmpty())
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

PassFile PassFile::At(const QString& path) {
    // Resolved here, once, before the card name and the journal see the name.
    const QFileInfo file(LongPath(path));
    return {file.absolutePath(), file.fileName(), path};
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

void CardNamesTaken::Take(const Bytes& deviceName, const QString& holder) {
    listedNames_.append(ListedCardName(deviceName));
    holders_.append(holder);
}

std::optional<QString> CardNamesTaken::HolderOf(const Bytes& deviceName) const {
    const Bytes listed = ListedCardName(deviceName);
    const qsizetype at = listed.isEmpty() ? -1 : listedNames_.indexOf(listed);
    if (at < 0)
        return std::nullopt;
    return holders_[at];
}

FileCheck CheckPassFile(const PassFile& file, const CardNamesTaken& taken,
                        std::optional<CardSpace> space, const BodyReading& reading) {
    FileCheck check{.file = file, .name = CardNameOf(file.name)};
    check.cardNameHolder = taken.HolderOf(check.name.deviceName).value_or(QString());
    try {
        check.read = SurveyCutFile(file.Path(), reading);
        check.bodySize = check.read.BodySize;
        for (const FailingLine& failing : check.read.FailingLines)
            check.lineFaults.append(FailingLineFaults(failing));
        if (space && !FitsCard(check.bodySize, *space))
            check.tooLargeFor = space->freeBytes;
    } catch (const CommandError& error) {
        check.unreadableReason = error.text();
        check.unreadableFault = error.Fault();
    }
    check.refusal = FirstRefusal(check);
    return check;
}

QList<FileCheck> CheckPassFiles(const QList<PassFile>& files, std::optional<CardSpace> space,
                                qsizetype lineFaultsWanted) {
    QList<FileCheck> checks;
    CardNamesTaken taken; // by every earlier file, as the pass takes them
    for (const PassFile& file : files) {
        checks.append(CheckPassFile(file, taken, space, {.failingLinesWanted = lineFaultsWanted}));
        taken.Take(checks.last().name.deviceName, file.shown);
    }
    return checks;
}
