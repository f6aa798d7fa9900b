#include "cli/controller_texts.h"

#include "common/escaped_text.h"
#include "link/protocol.h"

#include <chrono>
#include <utility>

namespace {

QString Seconds(std::chrono::milliseconds bound) {
    return QString::number(double(bound.count()) / 1000.0) + QStringLiteral(" s");
}

// "katrel-cli, pid 4242, since 2026-12-17 14:05:00".
QString HolderText(const LockHolder& holder) {
    QString text = EscapedText(holder.program);
    if (!holder.pc.isEmpty())
        text += QStringLiteral(" on ") + EscapedText(holder.pc);
    text += QStringLiteral(", pid ") + QString::number(holder.pid);
    if (holder.since.isValid())
        text += QStringLiteral(", since ") +
                holder.since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return text;
}

// How a connection went, where the link could tell; empty where it could not.
QString DropReason(const LinkFault& fault) {
    switch (fault.drop) {
    case LinkDrop::Closed:
        return QStringLiteral("the controller closed it");
    case LinkDrop::Reset:
        return QStringLiteral("it was reset");
    case LinkDrop::NoKeepAlive:
        return QStringLiteral("the controller stopped answering on the network (keep-alive)");
    case LinkDrop::TakenByOther:
        if (fault.holder)
            return QStringLiteral("the controller was taken by ") + HolderText(*fault.holder);
        return QStringLiteral("another Katrel program took the controller");
    case LinkDrop::Unknown:
        break;
    }
    return {};
}

QString WentDown(const QString& what, const LinkFault& fault) {
    const QString reason = DropReason(fault);
    return reason.isEmpty() ? what : what + QStringLiteral(": ") + reason;
}

QString SendText(const LinkFault& fault, const QString& to) {
    if (fault.bound.count() > 0)
        return QStringLiteral("a send to %1 did not finish within %2")
            .arg(to, Seconds(fault.bound));
    return QStringLiteral("a send to %1 failed").arg(to);
}

} // namespace

QString AddressText(const ControllerAddress& address) {
    return EscapedText(address.host) + QLatin1Char(':') + QString::number(address.port);
}

QString BadReplyText(const BadReply& bad) {
    static const std::pair<char, const char*> Names[] = {{'M', "minimum"},  {'B', "maximum"},
                                                         {'D', "accuracy"}, {'V', "firmware"},
                                                         {'R', "mode"},     {'Q', "free-space"}};
    QString name = QStringLiteral("a");
    for (const auto& [letter, text] : Names)
        if (!bad.reply.isEmpty() && bad.reply[0] == letter)
            name = QStringLiteral("its ") + QLatin1String(text);
    if (bad.reply.size() >= Protocol::MaxReplySize)
        return QStringLiteral("the controller sent a reply longer than %1 bytes, which no valid "
                              "reply is: \"%2\"")
            .arg(QString::number(Protocol::MaxReplySize), EscapedText(bad.reply));
    // The problem quotes the reply too.
    return QStringLiteral("the controller sent %1 reply \"%2\" that is not a number (%3)")
        .arg(name, EscapedText(bad.reply), EscapedText(bad.problem));
}

QString InUseText(const std::optional<LockHolder>& holder) {
    if (!holder)
        return QStringLiteral("the controller is in use by another program");
    return QStringLiteral("the controller is in use by ") + HolderText(*holder);
}

QString LockUnavailableText(const std::optional<LockProblem>& problem) {
    const LockProblem known = problem.value_or(LockProblem{});
    return QStringLiteral("cannot lock the controller for this program: %1: %2")
        .arg(EscapedText(known.path), EscapedText(known.reason));
}

QString NotReadyText(const LinkFault& fault, const ControllerAddress& address) {
    const QString at = AddressText(address);
    switch (fault.kind) {
    case LinkFaultKind::ConnectionRefused:
        return QStringLiteral("cannot connect to %1: refused or unreachable").arg(at);
    case LinkFaultKind::NoAnswer:
        switch (fault.unanswered) {
        case Unanswered::Connect:
            break;
        case Unanswered::Handshake:
            return QStringLiteral("%1 did not complete its handshake within %2")
                .arg(at, Seconds(fault.bound));
        case Unanswered::FreeSpace:
            return QStringLiteral("%1 did not report its free space within %2")
                .arg(at, Seconds(fault.bound));
        }
        return QStringLiteral("cannot connect to %1: no answer within %2")
            .arg(at, Seconds(fault.bound));
    case LinkFaultKind::BadReply:
        return at + QStringLiteral(": ") + BadReplyText(fault.badReply.value_or(BadReply{}));
    case LinkFaultKind::InUse:
        return InUseText(fault.holder);
    case LinkFaultKind::LockUnavailable:
        return LockUnavailableText(fault.lock);
    case LinkFaultKind::SendIncomplete:
        return SendText(fault, at) + QStringLiteral(" during the handshake");
    case LinkFaultKind::LinkLost:
        if (fault.drop != LinkDrop::Closed && fault.drop != LinkDrop::Unknown)
            return WentDown(
                QStringLiteral("the connection to %1 went down during the handshake").arg(at),
                fault);
        break;
    case LinkFaultKind::NoAcknowledgement:
        break;
    }
    return QStringLiteral("%1 closed the connection during the handshake").arg(at);
}

QString LinkDownText(const LinkFault& fault, const ControllerAddress& address) {
    const QString at = AddressText(address);
    if (fault.kind == LinkFaultKind::LinkLost)
        return WentDown(QStringLiteral("the connection to %1 went down").arg(at), fault);
    if (fault.kind == LinkFaultKind::SendIncomplete)
        return SendText(fault, at);
    return NotReadyText(fault, address);
}

QString FirmwareRefusalText(const FirmwareRefusal& refusal) {
    const QString what = refusal.Feature() == FirmwareFeature::Label
                             ? QStringLiteral("a label")
                             : QStringLiteral("uploads or deletions");
    return QStringLiteral("the controller's firmware %1 does not take %2 (%3 and later do)")
        .arg(refusal.ControllerFirmware().Number())
        .arg(what)
        .arg(refusal.Lowest());
}

QString LinkFaultText(const LinkFault& fault) {
    switch (fault.kind) {
    case LinkFaultKind::ConnectionRefused:
        return QStringLiteral("the controller refused the connection or is unreachable");
    case LinkFaultKind::NoAnswer:
        if (fault.unanswered == Unanswered::FreeSpace)
            return QStringLiteral("the controller did not report its free space within ") +
                   Seconds(fault.bound);
        if (fault.unanswered == Unanswered::Handshake)
            return QStringLiteral("the controller did not complete its handshake within ") +
                   Seconds(fault.bound);
        return QStringLiteral("the controller did not answer the connect within ") +
               Seconds(fault.bound);
    case LinkFaultKind::BadReply:
        return BadReplyText(fault.badReply.value_or(BadReply{}));
    case LinkFaultKind::NoAcknowledgement:
        return QStringLiteral("the controller did not acknowledge within ") + Seconds(fault.bound);
    case LinkFaultKind::LinkLost:
        return WentDown(QStringLiteral("the link to the controller went down"), fault);
    case LinkFaultKind::SendIncomplete:
        return SendText(fault, QStringLiteral("the controller"));
    case LinkFaultKind::InUse:
        return InUseText(fault.holder);
    case LinkFaultKind::LockUnavailable:
        return LockUnavailableText(fault.lock);
    }
    return QStringLiteral("the link to the controller failed");
}

ExitStatus LinkFaultStatus(const LinkFault& fault) {
    switch (fault.kind) {
    case LinkFaultKind::ConnectionRefused:
    case LinkFaultKind::NoAnswer:
    case LinkFaultKind::BadReply:
    case LinkFaultKind::LockUnavailable: // nothing was sent, and no program can be let at it
        return ExitNoLink;
    case LinkFaultKind::InUse:
        return ExitControllerInUse;
    case LinkFaultKind::NoAcknowledgement:
    case LinkFaultKind::LinkLost:
    case LinkFaultKind::SendIncomplete:
        break;
    }
    return ExitTransferFailed;
}
