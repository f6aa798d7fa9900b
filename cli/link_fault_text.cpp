#include "cli/link_fault_text.h"

#include "cli/controller_connection.h"

namespace {

QString Seconds(std::chrono::milliseconds bound) {
    return QString::number(double(bound.count()) / 1000.0) + QStringLiteral(" s");
}

} // namespace

QString LinkFaultText(const LinkFault& fault) {
    switch (fault.kind) {
    case LinkFaultKind::ConnectionRefused:
        return QStringLiteral("the controller refused the connection or is unreachable");
    case LinkFaultKind::NoAnswer:
        return QStringLiteral("the controller did not answer the connect within ") +
               Seconds(fault.bound);
    case LinkFaultKind::BadReply:
        return fault.badReply ? BadReplyText(*fault.badReply)
                              : QStringLiteral("the controller sent a reply that is not a number");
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
        return fault.holder ? QStringLiteral("the controller is in use by %1, pid %2")
                                  .arg(fault.holder->program)
                                  .arg(fault.holder->pid)
                            : QStringLiteral("the controller is in use by another program");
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
