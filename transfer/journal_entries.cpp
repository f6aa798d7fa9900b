#include "transfer/journal_entries.h"

#include <QSysInfo>

#include <QDir>
#include <QFileInfo>

QString RefusalCode(RefusalKind kind) {
    switch (kind) {
    case RefusalKind::Unreadable:
        return QStringLiteral("unreadable");
    case RefusalKind::NoCardName:
        return QStringLiteral("no-card-name");
    case RefusalKind::SameCardName:
        return QStringLiteral("same-card-name");
    case RefusalKind::LineCheck:
        return QStringLiteral("line-check");
    case RefusalKind::NoSpace:
        return QStringLiteral("no-space");
    case RefusalKind::CardNameHeld:
        return QStringLiteral("card-name-held");
    }
    return {};
}

QString FailureCode(LinkFaultKind kind) {
    switch (kind) {
    case LinkFaultKind::ConnectionRefused:
        return QStringLiteral("connection-refused");
    case LinkFaultKind::NoAnswer:
        return QStringLiteral("no-answer");
    case LinkFaultKind::BadReply:
        return QStringLiteral("bad-reply");
    case LinkFaultKind::NoAcknowledgement:
        return QStringLiteral("no-acknowledgement");
    case LinkFaultKind::LinkLost:
        return QStringLiteral("link-lost");
    case LinkFaultKind::SendIncomplete:
        return QStringLiteral("send-incomplete");
    case LinkFaultKind::InUse:
        return QStringLiteral("in-use");
    case LinkFaultKind::LockUnavailable:
        return QStringLiteral("lock-unavailable");
    }
    return {};
}

QString JournalSourcePath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool SameSource(const QString& journalSource, const QString& path) {
    // Windows' paths are one file whatever their letters' case.
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity PathCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity PathCase = Qt::CaseSensitive;
#endif
    return journalSource.compare(JournalSourcePath(path), PathCase) == 0;
}

QString SourceFileName(const QString& journalSource) {
    return QFileInfo(QDir::fromNativeSeparators(journalSource)).fileName();
}

QDateTime ModifiedTime(const FileIdentity& file) {
    return QDateTime::fromMSecsSinceEpoch(file.modifiedNs / 1'000'000);
}

bool SameVersion(const JournalEntry& entry, const QString& path, const CutFileSurvey& read) {
    return SameSource(entry.source, path) && read.BodySize == entry.bytes &&
           read.BodySha256.toHex() == entry.sha256 &&
           ModifiedTime(read.Source) == entry.sourceModified;
}

bool ProvesVersion(const JournalEntry& standing, const QString& path, const CutFileSurvey& read) {
    return standing.outcome == JournalOutcome::Proven && SameVersion(standing, path, read);
}

JournalEntry CutListEntry(const QString& path, const Bytes& cardName, const CutFileSurvey& read,
                          JournalOutcome outcome, const QString& detail) {
    JournalEntry entry;
    entry.source = JournalSourcePath(path);
    entry.cardName = ListedCardName(cardName);
    entry.bytes = read.BodySize;
    entry.sha256 = read.BodySha256.toHex();
    if (read.Source.modifiedNs != 0)
        entry.sourceModified = ModifiedTime(read.Source);
    entry.outcome = outcome;
    entry.detail = detail;
    return entry;
}

QString ThisPcName() {
    return QSysInfo::machineHostName();
}

bool MadeElsewhere(const JournalEntry& entry) {
    return !entry.pc.isEmpty() && entry.pc != ThisPcName();
}
