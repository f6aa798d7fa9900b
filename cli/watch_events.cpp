#include "cli/watch_events.h"

#include "cli/console_output.h"
#include "cli/transfer_texts.h"
#include "common/escaped_text.h"

#include <QDir>
#include <QJsonObject>

#include <cstdlib>

namespace {

QString OutcomeName(WatchOutcome outcome) {
    switch (outcome) {
    case WatchOutcome::Sent:
        return QStringLiteral("sent");
    case WatchOutcome::Confirmed:
        return QStringLiteral("confirmed");
    case WatchOutcome::Deleted:
        return QStringLiteral("deleted");
    case WatchOutcome::Skipped:
        return QStringLiteral("skipped");
    case WatchOutcome::Retry:
        return QStringLiteral("retry");
    case WatchOutcome::OnCard:
        return QStringLiteral("on-card");
    case WatchOutcome::Held:
        return QStringLiteral("held");
    }
    return {};
}

QString NoticeName(WatchNotice notice) {
    switch (notice) {
    case WatchNotice::Watching:
        return QStringLiteral("watching");
    case WatchNotice::FolderUnreadable:
        return QStringLiteral("folder-unreadable");
    case WatchNotice::LinkDown:
        return QStringLiteral("link-down");
    case WatchNotice::LinkUp:
        return QStringLiteral("link-up");
    case WatchNotice::ControllerInUse:
        return QStringLiteral("busy");
    case WatchNotice::JournalFault:
        return QStringLiteral("journal-fault");
    case WatchNotice::ShopAway:
        return QStringLiteral("shop-away");
    case WatchNotice::ShopBack:
        return QStringLiteral("shop-back");
    case WatchNotice::Stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

QString RetryReason(RetryCause cause) {
    switch (cause) {
    case RetryCause::LinkDown:
        return QStringLiteral("the link to the controller went down");
    case RetryCause::NoAcknowledgement:
        return QStringLiteral("the controller stopped acknowledging");
    case RetryCause::NotReady:
        return QStringLiteral("the controller was still sending its card listing");
    }
    return {};
}

// Why a file that went is still in the folder, or left it by another hand.
QString SourceReason(const FileOutcome& file) {
    switch (file.source) {
    case SourceFate::Kept:
        return QStringLiteral("left on disk: the card could not be shown to hold it");
    case SourceFate::ChangedSinceRead:
        return QStringLiteral("it ") + ChangedDuringUploadText(file.check.read.ReadAt);
    case SourceFate::NotRemoved:
        return QStringLiteral("left on disk: it could not be removed (%1)")
            .arg(EscapedText(file.notRemovedReason));
    case SourceFate::LeftFolder:
        return QStringLiteral("it left the folder before the watch came to remove it");
    case SourceFate::Removed:
        break;
    }
    return {};
}

// Why the file did not go, or why it went and is still in the folder; empty
// when nothing needs saying.
QString Reason(const WatchEvent& event, bool deleteAfter) {
    switch (event.outcome) {
    case WatchOutcome::Skipped:
        if (event.failures > 0)
            return QStringLiteral("failed %1 times in a row (%2); left until it changes")
                .arg(event.failures)
                .arg(RetryReason(event.retryCause));
        return RefusalReason(event.file.check, QStringLiteral("the folder"));
    case WatchOutcome::OnCard:
        return QStringLiteral("the card holds this version as %1, delivered before")
            .arg(EscapedText(event.file.check.name.deviceName));
    case WatchOutcome::Retry:
        return RetryReason(event.retryCause);
    case WatchOutcome::Held:
        return QStringLiteral("a program keeps it open for writing; it goes once let go");
    case WatchOutcome::Sent:
    case WatchOutcome::Confirmed:
        return deleteAfter ? SourceReason(event.file) : QString();
    case WatchOutcome::Deleted:
        return {};
    }
    return {};
}

bool SentWhole(WatchOutcome outcome) {
    return outcome == WatchOutcome::Sent || outcome == WatchOutcome::Confirmed ||
           outcome == WatchOutcome::Deleted;
}

} // namespace

QString LocalTimeText(const QDateTime& time) {
    // Qt's ISO text leaves a local time's offset out, and writes "Z" for a
    // zero one; the log gives it always as +HH:MM, so that a script reading
    // it meets one form on every machine, UTC or not.
    const int offsetMinutes = time.offsetFromUtc() / 60;
    const int magnitude = std::abs(offsetMinutes);
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
           QLatin1Char(offsetMinutes < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QString WatchLog::Line(const WatchEvent& event, const QDateTime& time) const {
    const QString outcome = OutcomeName(event.outcome);
    const QString file = QDir::toNativeSeparators(event.file.path);
    const QString device = ToUnicode(event.file.check.name.deviceName);
    const QString reason = Reason(event, deleteAfter_);
    const bool sent = SentWhole(event.outcome);
    if (json_) {
        QJsonObject object{{QStringLiteral("time"), LocalTimeText(time)},
                           {QStringLiteral("outcome"), outcome},
                           {QStringLiteral("file"), file}};
        if (!device.isEmpty())
            object.insert(QStringLiteral("device"), device);
        if (sent || event.file.check.refusal == RefusalKind::NoSpace)
            object.insert(QStringLiteral("bytes"), qint64(event.file.check.bodySize));
        if (!reason.isEmpty())
            object.insert(QStringLiteral("reason"), reason);
        return JsonLine(object);
    }
    QString line =
        LocalTimeText(time) + QLatin1Char(' ') + outcome + QLatin1Char(' ') + EscapedText(file);
    if (sent)
        line += QStringLiteral(" as %1, %2 bytes")
                    .arg(EscapedText(device), QString::number(event.file.check.bodySize));
    if (!reason.isEmpty())
        line += (sent ? QStringLiteral("; ") : QStringLiteral(": ")) + reason;
    return line + QLatin1Char('\n');
}

QString WatchLog::Line(WatchNotice notice, const QString& detail, const QDateTime& time) const {
    const QString name = NoticeName(notice);
    if (json_) {
        QJsonObject object{{QStringLiteral("time"), LocalTimeText(time)},
                           {QStringLiteral("outcome"), name}};
        switch (notice) {
        case WatchNotice::Watching:
        case WatchNotice::FolderUnreadable:
            object.insert(QStringLiteral("folder"), QDir::toNativeSeparators(detail));
            break;
        case WatchNotice::LinkUp:
            object.insert(QStringLiteral("address"), detail);
            break;
        case WatchNotice::LinkDown:
        case WatchNotice::ControllerInUse:
        case WatchNotice::JournalFault:
        case WatchNotice::ShopAway:
        case WatchNotice::ShopBack:
            object.insert(QStringLiteral("reason"), detail);
            break;
        case WatchNotice::Stopped:
            break;
        }
        return JsonLine(object);
    }
    QString line = LocalTimeText(time) + QLatin1Char(' ') + name;
    switch (notice) {
    case WatchNotice::Watching:
    case WatchNotice::FolderUnreadable:
        line += QLatin1Char(' ') + EscapedText(QDir::toNativeSeparators(detail));
        break;
    case WatchNotice::LinkUp:
        line += QLatin1Char(' ') + detail;
        break;
    case WatchNotice::LinkDown:
        line += QStringLiteral(": %1; waiting for the controller").arg(detail);
        break;
    case WatchNotice::ControllerInUse:
        line += QStringLiteral(": %1; waiting").arg(detail);
        break;
    case WatchNotice::JournalFault:
    case WatchNotice::ShopAway:
    case WatchNotice::ShopBack:
        line += QStringLiteral(": ") + detail;
        break;
    case WatchNotice::Stopped:
        break;
    }
    return line + QLatin1Char('\n');
}

void WatchLog::Write(const WatchEvent& event) const {
    WriteOut(Line(event, QDateTime::currentDateTime()));
}

void WatchLog::Write(WatchNotice notice, const QString& detail) const {
    WriteOut(Line(notice, detail, QDateTime::currentDateTime()));
}
