#include "cli/controller_connection.h"

#include "cli/exit_status.h"
#include "link/inet_address.h"

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The link records the end of a connect, a handshake or a listing without
// waking anybody, so the waits look again at this step.
constexpr std::chrono::milliseconds PollStep{5};

template <class Condition> bool WaitUntil(Clock::time_point deadline, Condition&& condition) {
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(PollStep);
    }
    return true;
}

} // namespace

QString AddressText(const ControllerAddress& address) {
    return ToUnicode(address.host) + QLatin1Char(':') + QString::number(address.port);
}

QString BadReplyText(const BadReply& bad) {
    static const std::pair<char, const char*> Names[] = {{'M', "minimum"},  {'B', "maximum"},
                                                         {'D', "accuracy"}, {'V', "firmware"},
                                                         {'R', "mode"},     {'Q', "free-space"}};
    QString name = QStringLiteral("a");
    for (const auto& [letter, text] : Names)
        if (!bad.reply.isEmpty() && bad.reply[0] == letter)
            name = QStringLiteral("its ") + QLatin1String(text);
    return QStringLiteral("the controller sent %1 reply \"%2\" that is not a number (%3)")
        .arg(name, ToUnicode(bad.reply), bad.problem);
}

ControllerConnection::ControllerConnection(OperatorPort& console) : session_(link_, console) {}

void ControllerConnection::Open(const ControllerAddress& address,
                                std::chrono::milliseconds handshakeBound) {
    // Told apart here: the link only knows that its connect failed.
    if (!ResolveAddress(address.host.toStdString()))
        throw CliFailure(ExitNoLink,
                         QStringLiteral("unknown host '%1'").arg(ToUnicode(address.host)));
    const auto connectStart = Clock::now();
    link_.Open(address.host, address.port);
    // The reader's first connect ends within the connect timeout; a little
    // more lets its outcome show.
    const auto connectBound = link_.ConnectTimeout() + std::chrono::seconds(1);
    WaitUntil(connectStart + connectBound,
              [this] { return link_.Status() != LinkStatus::Connecting; });
    if (link_.ConnectionCount() == 0) {
        const bool answered =
            link_.LastFault().value_or(LinkFault{}).kind != LinkFaultKind::NoAnswer;
        throw CliFailure(ExitNoLink,
                         QStringLiteral("cannot connect to %1: %2")
                             .arg(AddressText(address),
                                  answered ? QStringLiteral("refused or unreachable")
                                           : QStringLiteral("no answer within %1 s")
                                                 .arg(link_.ConnectTimeout().count() / 1000)));
    }
    // A connection that ends meanwhile ends the waits: the controller closed
    // it, or sent a reply that did not convert.
    const auto deadline = Clock::now() + handshakeBound;
    WaitUntil(deadline, [this] { return link_.Ready() || !link_.Up(); });
    RequireUp(address);
    if (!link_.Ready())
        throw CliFailure(
            ExitNoLink,
            QStringLiteral("%1 did not complete its handshake within %2 s")
                .arg(AddressText(address))
                .arg(std::chrono::duration_cast<std::chrono::seconds>(handshakeBound).count()));
    // The free-space figure may never come; what it holds back is only a
    // line of the report, and the free-space check of an upload.
    if (link_.Report().firmware.Acknowledges())
        WaitUntil(std::min(deadline, Clock::now() + link_.AckBound()),
                  [this] { return link_.Report().freeSpaceAnswered || !link_.Up(); });
    RequireUp(address);
}

void ControllerConnection::RequireUp(const ControllerAddress& address) const {
    if (link_.Up())
        return;
    const auto cause = link_.DownCause();
    throw CliFailure(
        ExitNoLink, cause ? QStringLiteral("%1: %2").arg(AddressText(address), BadReplyText(*cause))
                          : QStringLiteral("%1 closed the connection during the handshake")
                                .arg(AddressText(address)));
}

bool ControllerConnection::AwaitReady() {
    return WaitUntil(Clock::now() + link_.AckBound(), [this] { return link_.Ready(); });
}

void ControllerConnection::AwaitListing() {
    if (link_.WaitForListing())
        return;
    if (!link_.Up())
        throw LinkFailure({.kind = LinkFaultKind::LinkLost});
    throw CliFailure(ExitTransferFailed,
                     QStringLiteral("the controller did not list its card after the transfer"));
}
