#include "cli/controller_connection.h"

#include "cli/exit_status.h"
#include "link/inet_address.h"
#include "link/protocol.h"

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The reader records the end of a handshake or a listing without waking
// anybody, so the waits look again at this step.
constexpr std::chrono::milliseconds PollStep{5};

template <class Condition> bool WaitUntil(Clock::time_point deadline, Condition&& condition) {
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(PollStep);
    }
    return true;
}

QString AddressText(const ControllerAddress& address) {
    return ToUnicode(address.host) + QLatin1Char(':') + QString::number(address.port);
}

} // namespace

ControllerConnection::ControllerConnection(OperatorPort& console)
    : link_(state_, *this), session_(state_, link_, console) {}

ControllerConnection::~ControllerConnection() {
    // The reader may touch the record and this object until it has ended.
    link_.Shutdown();
}

bool ControllerConnection::Ready() {
    std::lock_guard lock(state_.StateLock);
    return state_.ProtoState == psReady;
}

void ControllerConnection::Open(const ControllerAddress& address,
                                std::chrono::milliseconds handshakeBound) {
    const std::string host = address.host.toStdString();
    // Told apart here: the client only knows that its connect failed.
    if (!ResolveAddress(host))
        throw CliFailure(ExitNoLink,
                         QStringLiteral("unknown host '%1'").arg(ToUnicode(address.host)));
    TcpClient& client = link_.Client();
    client.SetRemoteHost(host);
    client.SetRemotePort(std::to_string(address.port));
    const auto connectStart = Clock::now();
    client.SetActive(true); // blocks until connected, refused or ConnectTimeout
    if (!client.Connected()) {
        const bool answered = Clock::now() - connectStart < client.ConnectTimeout;
        throw CliFailure(ExitNoLink,
                         QStringLiteral("cannot connect to %1: %2")
                             .arg(AddressText(address),
                                  answered ? QStringLiteral("refused or unreachable")
                                           : QStringLiteral("no answer within %1 s")
                                                 .arg(client.ConnectTimeout.count() / 1000)));
    }
    {
        std::lock_guard lock(state_.StateLock);
        state_.FreeBytes = -1; // no figure until the controller gives one
    }
    const auto deadline = Clock::now() + handshakeBound;
    link_.StartReader();
    if (!WaitUntil(deadline, [this] { return Ready(); }))
        throw CliFailure(
            ExitNoLink,
            QStringLiteral("%1 did not complete its handshake within %2 s")
                .arg(AddressText(address))
                .arg(std::chrono::duration_cast<std::chrono::seconds>(handshakeBound).count()));
    // The free-space figure may never come; what it holds back is only a
    // line of the report, and the free-space check of an upload.
    if (state_.FirmwareNo >= Protocol::FirmwareAck)
        WaitUntil(std::min(deadline, Clock::now() + link_.AckBound()),
                  [this] { return freeSpaceReported_.load(); });
}

bool ControllerConnection::AwaitReady() {
    return WaitUntil(Clock::now() + link_.AckBound(), [this] { return Ready(); });
}

void ControllerConnection::AwaitListing() {
    if (!link_.WaitForListing())
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("the controller did not list its card after the transfer"));
}
