#include "link/platform.h"
#include "link/tcp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After the two above.
#include <mstcpip.h>

#include <algorithm>

using namespace std::chrono;

namespace {

// The keep-alive options of ws2ipdef.h that MinGW's headers lack (Windows 10
// 1709 and later; older systems refuse them).
constexpr int KeepAliveIdleOption = 3;
constexpr int KeepAliveProbesOption = 16;
constexpr int KeepAliveIntervalOption = 17;

bool WinsockStarted() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

SOCKET NewTcpSocket() {
    if (!WinsockStarted())
        return INVALID_SOCKET;
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

} // namespace

// A receive blocked in one thread does not return when another thread shuts
// the socket down (not under Wine, at least), so every wait is on two
// events: the socket's network events and a manual-reset wake-up. Selecting
// the events also makes the socket non-blocking.
struct TcpSocket::Native {
    explicit Native(SOCKET s) : socket(s) {
        if (socket == INVALID_SOCKET || network == WSA_INVALID_EVENT || wake == WSA_INVALID_EVENT ||
            ::WSAEventSelect(socket, network, FD_CONNECT | FD_ACCEPT | FD_READ | FD_CLOSE) != 0)
            usable = false;
    }
    ~Native() {
        if (socket != INVALID_SOCKET)
            ::closesocket(socket);
        for (WSAEVENT event : {network, wake})
            if (event != WSA_INVALID_EVENT)
                ::WSACloseEvent(event);
    }

    // Waits for any selected network event or the wake-up; `seen` gets the
    // network events, which the wait clears.
    Wait WaitForEvent(std::optional<milliseconds> bound, WSANETWORKEVENTS& seen) const {
        const WSAEVENT events[2] = {wake, network}; // the wake-up first: it wins a tie
        const DWORD timeout =
            bound ? DWORD(std::max<milliseconds::rep>(bound->count(), 0)) : WSA_INFINITE;
        switch (::WSAWaitForMultipleEvents(2, events, FALSE, timeout, FALSE)) {
        case WSA_WAIT_EVENT_0:
            return Wait::Woken;
        case WSA_WAIT_EVENT_0 + 1:
            return ::WSAEnumNetworkEvents(socket, network, &seen) == 0 ? Wait::Ready : Wait::Failed;
        case WSA_WAIT_TIMEOUT:
            return Wait::TimedOut;
        default:
            return Wait::Failed;
        }
    }

    bool Woken() const {
        return ::WSAWaitForMultipleEvents(1, &wake, FALSE, 0, FALSE) == WSA_WAIT_EVENT_0;
    }

    SOCKET socket = INVALID_SOCKET;
    WSAEVENT network = ::WSACreateEvent();
    WSAEVENT wake = ::WSACreateEvent();
    bool usable = true;
};

namespace {

TcpSocket::Io Outcome(int rc) {
    if (rc > 0)
        return {TcpSocket::Io::Done, size_t(rc)};
    if (rc == 0)
        return {TcpSocket::Io::Ended};
    const int error = ::WSAGetLastError();
    switch (error) {
    case WSAEWOULDBLOCK:
    case WSAEINTR:
        return {TcpSocket::Io::WouldBlock};
    case WSAECONNRESET:
        return {TcpSocket::Io::Failed, 0, TcpSocket::Io::Reset};
    case WSAETIMEDOUT:
    case WSAENETRESET: // keep-alive found the connection dead
    case WSAECONNABORTED:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
        return {TcpSocket::Io::Failed, 0, TcpSocket::Io::Dead};
    default:
        return {TcpSocket::Io::Failed};
    }
}

int Chunk(size_t size) {
    return int(std::min<size_t>(size, 1 << 30));
}

sockaddr_in Ipv4(uint32_t address, uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = ::htons(port);
    peer.sin_addr.s_addr = ::htonl(address);
    return peer;
}

} // namespace

TcpSocket::TcpSocket() : native_(std::make_unique<Native>(NewTcpSocket())) {}

TcpSocket::TcpSocket(std::unique_ptr<Native> native) : native_(std::move(native)) {}

TcpSocket::~TcpSocket() = default;

bool TcpSocket::Valid() const {
    return native_->usable;
}

ConnectResult TcpSocket::Connect(uint32_t address, uint16_t port, milliseconds bound) {
    if (!Valid())
        return ConnectResult::Refused;
    const sockaddr_in peer = Ipv4(address, port);
    if (::connect(native_->socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return ConnectResult::Refused;
        const auto deadline = steady_clock::now() + bound;
        for (;;) {
            WSANETWORKEVENTS seen{};
            const auto left = ceil<milliseconds>(deadline - steady_clock::now());
            const Wait wait = native_->WaitForEvent(left, seen);
            if (wait != Wait::Ready)
                return wait == Wait::TimedOut ? ConnectResult::NoAnswer : ConnectResult::Refused;
            if (seen.lNetworkEvents & FD_CONNECT) {
                const int error = seen.iErrorCode[FD_CONNECT_BIT];
                if (error != 0)
                    return error == WSAETIMEDOUT ? ConnectResult::NoAnswer : ConnectResult::Refused;
                break;
            }
        }
    }
    const BOOL one = TRUE;
    ::setsockopt(native_->socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                 sizeof one);
    // Idle time and interval in one call; the number of probes only where
    // the system takes it (older ones send ten).
    tcp_keepalive values{};
    values.onoff = 1;
    values.keepalivetime = ULONG(milliseconds(ControllerKeepAlive.idle).count());
    values.keepaliveinterval = ULONG(milliseconds(ControllerKeepAlive.interval).count());
    DWORD returned = 0;
    ::WSAIoctl(native_->socket, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned,
               nullptr, nullptr);
    const DWORD probes = DWORD(ControllerKeepAlive.probes);
    ::setsockopt(native_->socket, IPPROTO_TCP, KeepAliveProbesOption,
                 reinterpret_cast<const char*>(&probes), sizeof probes);
    return ConnectResult::Connected;
}

TcpSocket::KeepAliveState TcpSocket::KeepAliveNow() const {
    const auto option = [this](int level, int name) -> std::optional<DWORD> {
        DWORD value = 0;
        int length = sizeof value;
        if (::getsockopt(native_->socket, level, name, reinterpret_cast<char*>(&value), &length) !=
            0)
            return std::nullopt;
        return value;
    };
    KeepAliveState state;
    state.on = option(SOL_SOCKET, SO_KEEPALIVE).value_or(0) != 0;
    const auto idle = option(IPPROTO_TCP, KeepAliveIdleOption);
    const auto interval = option(IPPROTO_TCP, KeepAliveIntervalOption);
    const auto probes = option(IPPROTO_TCP, KeepAliveProbesOption);
    if (idle && interval && probes)
        state.timing = KeepAlive{seconds(*idle), seconds(*interval), int(*probes)};
    return state;
}

bool TcpSocket::BindLoopback(uint16_t port) {
    const sockaddr_in local = Ipv4(INADDR_LOOPBACK, port);
    return ::bind(native_->socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool TcpSocket::Listen(int backlog) {
    return ::listen(native_->socket, backlog) == 0;
}

uint16_t TcpSocket::LocalPort() const {
    sockaddr_in local{};
    int length = sizeof local;
    if (::getsockname(native_->socket, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ::ntohs(local.sin_port);
}

std::unique_ptr<TcpSocket> TcpSocket::Accept(milliseconds bound) {
    const auto deadline = steady_clock::now() + bound;
    for (;;) {
        const SOCKET accepted = ::accept(native_->socket, nullptr, nullptr);
        if (accepted != INVALID_SOCKET) {
            // The accepted socket shares the listener's event selection until it has its own.
            auto socket =
                std::unique_ptr<TcpSocket>(new TcpSocket(std::make_unique<Native>(accepted)));
            return socket->Valid() ? std::move(socket) : nullptr;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return nullptr;
        WSANETWORKEVENTS seen{};
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0 || native_->WaitForEvent(left, seen) != Wait::Ready)
            return nullptr;
    }
}

void TcpSocket::SetReceiveBuffer(int bytes) {
    ::setsockopt(native_->socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                 sizeof bytes);
}

void TcpSocket::ResetOnClose() {
    const linger abort{1, 0};
    ::setsockopt(native_->socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                 sizeof abort);
}

// Callers try the receive first and wait only when it would block, so an
// event cleared by an earlier wait never hides bytes that are already there.
TcpSocket::Wait TcpSocket::WaitReadable(std::optional<milliseconds> bound) {
    WSANETWORKEVENTS seen{};
    return native_->WaitForEvent(bound, seen);
}

// Writability is asked with select() in short slices rather than through the
// event: the reader's waits clear that event, and a sender waiting on it
// could then miss its moment.
TcpSocket::Wait TcpSocket::WaitWritable(milliseconds bound) {
    constexpr milliseconds kSlice{20};
    const auto deadline = steady_clock::now() + bound;
    for (;;) {
        if (native_->Woken())
            return Wait::Woken;
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return Wait::TimedOut;
        const auto slice = std::min(left, kSlice);
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(native_->socket, &writable);
        FD_SET(native_->socket, &failed);
        timeval timeout{0, long(slice.count() * 1000)};
        const int rc = ::select(0, nullptr, &writable, &failed, &timeout);
        if (rc < 0)
            return Wait::Failed;
        if (rc > 0)
            return Wait::Ready;
    }
}

TcpSocket::Io TcpSocket::Receive(char* buffer, size_t size) {
    return Outcome(::recv(native_->socket, buffer, Chunk(size), 0));
}

TcpSocket::Io TcpSocket::Send(const char* bytes, size_t size) {
    return Outcome(::send(native_->socket, bytes, Chunk(size), 0));
}

void TcpSocket::ShutdownBoth() {
    ::shutdown(native_->socket, SD_BOTH);
}

void TcpSocket::Wake() {
    ::WSASetEvent(native_->wake);
}

std::optional<uint32_t> LookUpIpv4(const std::string& name) {
    if (!WinsockStarted())
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    const uint32_t address =
        ::ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

void LowerThreadPriorityOneStep() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

namespace {

// The console behind a standard stream, or null for a file, a pipe or the NUL device (which the
// C library's _isatty counts as a terminal).
HANDLE ConsoleOf(StandardStream stream) {
    const HANDLE handle =
        ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle && ::GetConsoleMode(handle, &mode) ? handle
                                                                                       : nullptr;
}

} // namespace

bool StandardErrorIsTerminal() {
    return ConsoleOf(StandardStream::Error) != nullptr;
}

bool WriteToConsole(StandardStream stream, std::u16string_view text) {
    const HANDLE console = ConsoleOf(stream);
    if (!console)
        return false;
    while (!text.empty()) {
        constexpr size_t kPiece = 8192; // the console takes large writes badly
        DWORD written = 0;
        if (!::WriteConsoleW(console, text.data(), DWORD(std::min(text.size(), kPiece)), &written,
                             nullptr) ||
            written == 0)
            break; // the console went away: nothing else would reach the operator either
        text.remove_prefix(written);
    }
    return true;
}
