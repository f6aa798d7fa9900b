#include "cli/transfer_texts.h"

#include "common/escaped_text.h"
#include "transfer/journal_entries.h"

#include <QDir>

namespace {

// The text of each notice.
struct NoticeWording {
    QString operator()(const FileRefused& refused) const {
        const FileCheck& check = refused.check;
        if (check.refusal != RefusalKind::LineCheck)
            return EscapedText(check.file.shown) + QStringLiteral(" is not uploaded: ") +
                   RefusalReason(check);
        QStringList lines;
        for (const LineFault& fault : check.lineFaults)
            lines.append(QStringLiteral("%1: line %2: %3")
                             .arg(EscapedText(check.file.shown), QString::number(fault.lineNumber),
                                  LineFaultText(fault)));
        return lines.join(QLatin1Char('\n'));
    }
    QString operator()(const FileRenamed& renamed) const {
        return RenamedText(renamed.shown, renamed.name);
    }
    QString operator()(const FilesWillNotGo& refused) const {
        QString text = refused.cardLeftAsIs
                           ? QStringLiteral("the card is left as it is: no file can be uploaded")
                           : QStringLiteral("these files will not be uploaded:");
        for (const FileRefused& file : refused.files)
            text += QLatin1Char('\n') + EscapedText(file.check.file.shown) + QStringLiteral(": ") +
                    RefusalReason(file.check);
        return text;
    }
    QString operator()(const FileUnconfirmed& file) const {
        return EscapedText(file.shown) +
               QStringLiteral(" is left on disk: the card could not be shown to hold it");
    }
    QString operator()(const FileChangedDuringUpload& file) const {
        return EscapedText(file.shown) + QLatin1Char(' ') + ChangedDuringUploadText(file.readAt);
    }
    QString operator()(const FileNotRemoved& file) const {
        return NotRemovedText(file.shown, file.reason);
    }
    QString operator()(const JournalTrouble& notice) const {
        return JournalFaultText(notice.fault);
    }
    QString operator()(const ShopJournalBack& notice) const {
        return ShopJournalBackText(notice.shop);
    }
};

} // namespace

QString LineFaultText(const LineFault& fault) {
    switch (fault.kind) {
    case LineFaultKind::SizeCharacter:
        return QStringLiteral("the size is wrong or holds characters a size may not hold: ") +
               EscapedText(fault.sizeField);
    case LineFaultKind::SecondPoint:
        return QStringLiteral("the size holds more than one decimal point: ") +
               EscapedText(fault.sizeField);
    case LineFaultKind::TooLong:
        return QStringLiteral("the line is longer than %1 characters").arg(MaxCutLineLength);
    }
    return {};
}

QString RenamedText(const QString& shown, const CardName& name) {
    if (name.deviceName.isEmpty())
        return EscapedText(shown) + QStringLiteral(" gets no name on the card");
    return QStringLiteral("%1 is named %2 on the card")
        .arg(EscapedText(shown), EscapedText(name.deviceName));
}

QString RefusalReason(const FileCheck& check, const QString& fileSet) {
    if (!check.refusal)
        return QStringLiteral("it did not reach the controller whole");
    const Bytes cardName = ListedCardName(check.name.deviceName);
    switch (*check.refusal) {
    case RefusalKind::NoSpace:
        return QStringLiteral("the card has %1 bytes free, the file takes %2")
            .arg(check.tooLargeFor.value_or(0))
            .arg(check.bodySize);
    case RefusalKind::NoCardName:
        return QStringLiteral("its name has no character the card takes");
    case RefusalKind::SameCardName:
        if (check.cardNameHolder.isEmpty())
            return QStringLiteral("another file of %1 has its card name").arg(fileSet);
        return QStringLiteral("its card name %1 is already that of %2")
            .arg(EscapedText(cardName), EscapedText(check.cardNameHolder));
    case RefusalKind::LineCheck:
        if (check.lineFaults.isEmpty())
            return QStringLiteral("a line fails the line check");
        return QStringLiteral("line %1: %2")
            .arg(check.lineFaults.first().lineNumber)
            .arg(LineFaultText(check.lineFaults.first()));
    case RefusalKind::Unreadable:
        return QStringLiteral("it could not be read: ") + EscapedText(check.unreadableReason);
    case RefusalKind::CardNameHeld:
        if (!check.cardNameHeldBy)
            return QStringLiteral("the card already holds %1, from a file this computer has no "
                                  "record of; delete it on the card or rename the file")
                .arg(EscapedText(cardName));
        return QStringLiteral("the card already holds %1, sent from %2%3 on %4; delete it on the "
                              "card or rename the file")
            .arg(EscapedText(cardName),
                 EscapedText(QDir::toNativeSeparators(check.cardNameHeldBy->source)),
                 !MadeElsewhere(*check.cardNameHeldBy)
                     ? QString()
                     : QStringLiteral(" by ") + EscapedText(check.cardNameHeldBy->pc),
                 check.cardNameHeldBy->time.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    return {};
}

QString ChangedDuringUploadText(const QDateTime& readAt) {
    return QStringLiteral("changed during its upload: kept on disk; the card has the version "
                          "read at %1")
        .arg(readAt.toString(QStringLiteral("HH:mm:ss")));
}

QString NotRemovedText(const QString& shown, const QString& reason) {
    return QStringLiteral("%1 is on the card but is left on disk: it could not be removed (%2)")
        .arg(EscapedText(shown), EscapedText(reason));
}

namespace {

// What is wrong with the journal, with its path and the system's reason;
// `unwritable` words a journal that cannot be made or written.
QString JournalFaultCause(const JournalFault& fault, const QString& unwritable) {
    const QString path = EscapedText(fault.path);
    const QString why =
        fault.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(EscapedText(fault.reason));
    switch (fault.kind) {
    case JournalFaultKind::Unwritable:
        return QStringLiteral("the delivery journal %1 %2%3").arg(path, unwritable, why);
    case JournalFaultKind::NotAFile:
        return QStringLiteral("the delivery journal %1 is not a file").arg(path);
    case JournalFaultKind::Damaged:
        if (fault.keptAs.isEmpty())
            return QStringLiteral("the delivery journal %1 is damaged%2").arg(path, why);
        return QStringLiteral("the delivery journal %1 was damaged%2: kept as %3, a new one begun")
            .arg(path, why, EscapedText(fault.keptAs));
    case JournalFaultKind::Locked:
        return QStringLiteral("the delivery journal %1 is held by another program%2")
            .arg(path, why);
    case JournalFaultKind::Newer:
        return QStringLiteral("the delivery journal %1 is of a newer Katrel and is left as it is")
            .arg(path);
    case JournalFaultKind::Full:
        return QStringLiteral("the disk of the delivery journal %1 is full%2").arg(path, why);
    case JournalFaultKind::ShopAway:
        return QStringLiteral("the shop's delivery journal %1 cannot be reached%2").arg(path, why);
    case JournalFaultKind::ShopRefused:
        return QStringLiteral("the shop's delivery journal %1 refused this program%2")
            .arg(path, why);
    case JournalFaultKind::ShopPasswordInSetting:
        return QStringLiteral("the setting of the shop's delivery journal %1 names a password, "
                              "which is never sent: keep it in the pgpass file")
            .arg(path);
    case JournalFaultKind::ShopNewer:
        return QStringLiteral("the shop's delivery journal %1 is of a newer Katrel and is left as "
                              "it is")
            .arg(path);
    }
    return path;
}

} // namespace

QString JournalFaultText(const JournalFault& fault) {
    const QString cause = JournalFaultCause(fault, QStringLiteral("cannot be written"));
    if (fault.kind == JournalFaultKind::Damaged && !fault.keptAs.isEmpty())
        return cause; // the new one takes the entries
    if (fault.OfShop())
        return cause + QStringLiteral(": transfers go on with this PC's journal, whose entries go "
                                      "to the shop's once it answers");
    return cause + QStringLiteral(": transfers go on, remembered until it can be written");
}

QString JournalUnusableText(const JournalFault& fault) {
    return JournalFaultCause(fault, QStringLiteral("cannot be opened"));
}

QString ShopJournalBackText(const QString& shop) {
    return QStringLiteral(
               "the shop's delivery journal %1 answers again: this PC's entries went to it")
        .arg(EscapedText(shop));
}

QString NoticeText(const TransferNotice& notice) {
    return std::visit(NoticeWording{}, notice);
}

QString TransferRefusedText(const TransferRefused& refused) {
    switch (refused.why) {
    case TransferRefusal::SourceFolderMissing:
        return QStringLiteral("the source folder %1 is not there").arg(EscapedText(refused.folder));
    case TransferRefusal::NoCutListInSourceFolder:
        return QStringLiteral("the source folder %1 holds no cut list to upload")
            .arg(EscapedText(refused.folder));
    }
    return {};
}
