#include "cli/controller_texts.h"

#include "common/escaped_text.h"
#include "link/protocol.h"

#include <chrono>
#include <utility>

namespace {

QString Seconds(std::chrono::milliseconds bound) {
    return QString::number(double(bound.count()) / 1000.0) + QStringLiteral(" s");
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
    QString text = QStringLiteral("the controller is in use by %1, pid %2")
                       .arg(EscapedText(holder->program), QString::number(holder->pid));
    if (holder->since.isValid())
        text += QStringLiteral(", since ") +
                holder->since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return text;
}

QString NotReadyText(const LinkFault& fault, const ControllerAddress& address) {
    const QString at = AddressText(address);
    switch (fault.kind) {
    case LinkFaultKind::ConnectionRefused:
        return QStringLiteral("cannot connect to %1: refused or unreachable").arg(at);
    case LinkFaultKind::NoAnswer:
        if (fault.connected)
            return QStringLiteral("%1 did not complete its handshake within %2")
                .arg(at, Seconds(fault.bound));
        return QStringLiteral("cannot connect to %1: no answer within %2")
            .arg(at, Seconds(fault.bound));
    case LinkFaultKind::BadReply:
        return at + QStringLiteral(": ") + BadReplyText(fault.badReply.value_or(BadReply{}));
    case LinkFaultKind::InUse:
        return InUseText(fault.holder);
    case LinkFaultKind::NoAcknowledgement:
    case LinkFaultKind::LinkLost:
    case LinkFaultKind::SendIncomplete:
        break;
    }
    return QStringLiteral("%1 closed the connection during the handshake").arg(at);
}

QString LinkDownText(const LinkFault& fault, const ControllerAddress& address) {
    if (fault.kind == LinkFaultKind::LinkLost)
        return QStringLiteral("the connection to %1 went down").arg(AddressText(address));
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
        return QStringLiteral("the controller did not answer the connect within ") +
               Seconds(fault.bound);
    case LinkFaultKind::BadReply:
        return BadReplyText(fault.badReply.value_or(BadReply{}));
    case LinkFaultKind::NoAcknowledgement:
        return QStringLiteral("the controller did not acknowledge within ") + Seconds(fault.bound);
    case LinkFaultKind::LinkLost:
        return QStringLiteral("the link to the controller went down");
    case LinkFaultKind::SendIncomplete:
        return fault.bound.count() > 0
                   ? QStringLiteral("a send to the controller did not finish within ") +
                         Seconds(fault.bound)
                   : QStringLiteral("a send to the controller failed");
    case LinkFaultKind::InUse:
        return InUseText(fault.holder);
    }
    return QStringLiteral("the link to the controller failed");
}

ExitStatus LinkFaultStatus(const LinkFault& fault) {
    switch (fault.kind) {
    case LinkFaultKind::ConnectionRefused:
    case LinkFaultKind::NoAnswer:
    case LinkFaultKind::BadReply:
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
