#include "link/tcp_client.h"

#include "link/inet_address.h"
#include "link/send_turn.h"
#include "link/tcp_socket.h"

#include <atomic>
#include <optional>

using namespace std::chrono;

// One connection attempt. It lives as long as any thread still uses it, so a
// receive blocked on it never meets a socket reopened behind it.
struct TcpClient::Connection {
    bool Usable() const { return connected && !closed && !broken; }

    // By us: blocked waits return, the reader with Idle.
    void Close() {
        closed = true;
        if (connected)
            socket.ShutdownBoth();
        socket.Wake();
    }

    // By the controller or a failed send: blocked waits return, the reader
    // with Ended. The first cause is how it ended.
    void Break(ConnectionEnd why) {
        if (broken.exchange(true))
            return;
        end = why;
        socket.ShutdownBoth();
        socket.Wake();
    }

    TcpSocket socket;
    std::atomic<ConnectResult> result{ConnectResult::Refused};
    std::atomic<bool> connected{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> broken{false};
    std::atomic<ConnectionEnd> end{ConnectionEnd::Unknown};
    SendTurn sendTurn;
    // What the last receive took beyond the piece handed on: the next piece
    // comes from here without asking the system. The reader's alone.
    char received[MaxPiece];
    size_t receivedStart = 0;
    size_t receivedLeft = 0;
};

namespace {

ConnectionEnd EndOf(const TcpSocket::Io& io) {
    if (io.outcome == TcpSocket::Io::Ended)
        return ConnectionEnd::Closed;
    switch (io.failure) {
    case TcpSocket::Io::Reset:
        return ConnectionEnd::Reset;
    case TcpSocket::Io::Dead:
        return ConnectionEnd::Dead;
    case TcpSocket::Io::Other:
        break;
    }
    return ConnectionEnd::Unknown;
}

// Up to and including the first CR LF; the search stops at a zero byte.
size_t PieceLength(const char* bytes, size_t count) {
    for (size_t i = 0; i + 1 < count && bytes[i] != 0; ++i)
        if (bytes[i] == '\r' && bytes[i + 1] == '\n')
            return i + 2;
    return count;
}

} // namespace

TcpClient::TcpClient() = default;

TcpClient::~TcpClient() {
    SetActive(false);
}

void TcpClient::SetRemoteHost(std::string_view host) {
    if (RemoteHost() == host)
        return;
    SetActive(false);
    std::lock_guard lock(mutex_);
    remoteHost_ = host;
}

void TcpClient::SetRemotePort(std::string_view port) {
    if (RemotePort() == port)
        return;
    SetActive(false);
    std::lock_guard lock(mutex_);
    remotePort_ = port;
}

std::string TcpClient::RemoteHost() const {
    std::lock_guard lock(mutex_);
    return remoteHost_;
}

std::string TcpClient::RemotePort() const {
    std::lock_guard lock(mutex_);
    return remotePort_;
}

std::shared_ptr<TcpClient::Connection> TcpClient::CurrentConnection() const {
    std::lock_guard lock(mutex_);
    return connection_;
}

void TcpClient::SetActive(bool active) {
    if (!active) {
        std::shared_ptr<Connection> old;
        {
            std::lock_guard lock(mutex_);
            old.swap(connection_);
        }
        if (old)
            old->Close();
        return;
    }
    std::shared_ptr<Connection> connection;
    std::string host, port;
    {
        std::lock_guard lock(mutex_);
        if (connection_ || closedForGood_)
            return;
        connection_ = connection = std::make_shared<Connection>();
        host = remoteHost_;
        port = remotePort_;
    }
    // The connect runs without the lock so that SetActive(false) can cut it short.
    const auto address = ResolveAddress(host);
    const auto portNumber = ParsePort(port);
    if (!address || !portNumber)
        return; // refused: no such address
    connection->result = connection->socket.Connect(*address, *portNumber, ConnectTimeout);
    connection->connected = connection->result == ConnectResult::Connected;
}

void TcpClient::CloseForGood() {
    {
        std::lock_guard lock(mutex_);
        closedForGood_ = true;
    }
    SetActive(false);
}

bool TcpClient::Active() const {
    return CurrentConnection() != nullptr;
}

ConnectResult TcpClient::ConnectOutcome() const {
    const auto connection = CurrentConnection();
    return connection ? connection->result.load() : ConnectResult::Refused;
}

bool TcpClient::Connected() const {
    const auto connection = CurrentConnection();
    return connection && connection->Usable();
}

SendResult TcpClient::SendText(std::string_view bytes) {
    return SendEach({&bytes, 1});
}

SendResult TcpClient::SendEach(std::span<const std::string_view> texts) {
    const milliseconds bound = SendBound.load();
    std::optional<steady_clock::time_point> deadline = steady_clock::now() + bound;
    const auto connection = CurrentConnection();
    if (!connection || !connection->Usable())
        return SendResult::NotConnected;
    std::unique_lock lock(connection->sendTurn, *deadline);
    if (!lock.owns_lock()) {
        // Another send is stuck behind a controller that stopped reading.
        connection->Break(ConnectionEnd::SendBroke);
        return SendResult::TimedOut;
    }
    for (const std::string_view text : texts) {
        if (!connection->Usable())
            return SendResult::NotConnected;
        size_t sent = 0;
        while (sent < text.size()) {
            const auto io = connection->socket.Send(text.data() + sent, text.size() - sent);
            if (io.outcome == TcpSocket::Io::Done) {
                sent += io.count;
                continue;
            }
            if (io.outcome != TcpSocket::Io::WouldBlock) {
                connection->Break(ConnectionEnd::SendBroke);
                return SendResult::Failed;
            }
            // The clock is read only when a send has to wait: a run of
            // short lines goes without it.
            if (!deadline)
                deadline = steady_clock::now() + bound;
            const auto left = ceil<milliseconds>(*deadline - steady_clock::now());
            const auto wait = left.count() > 0 ? connection->socket.WaitWritable(left)
                                               : TcpSocket::Wait::TimedOut;
            if (wait == TcpSocket::Wait::TimedOut) {
                connection->Break(ConnectionEnd::SendBroke);
                return SendResult::TimedOut;
            }
            if (wait != TcpSocket::Wait::Ready) {
                // Closed or broken meanwhile: the rest is lost.
                connection->Break(ConnectionEnd::SendBroke);
                return SendResult::Failed;
            }
        }
        deadline.reset();
    }
    return SendResult::Sent;
}

ReceiveResult TcpClient::ReceiveLine() {
    const auto connection = CurrentConnection();
    if (!connection || !connection->connected || connection->closed)
        return ReceiveResult::Idle;
    // Our own shutdown also ends the receive; only the controller's end is Ended.
    const auto ended = [&](ConnectionEnd why) {
        if (connection->closed)
            return ReceiveResult::Idle;
        connection->Break(why);
        lastEnd_ = connection->end.load();
        return ReceiveResult::Ended;
    };
    TcpSocket& socket = connection->socket;
    for (;;) {
        if (connection->broken)
            return ended(ConnectionEnd::Unknown);
        if (connection->receivedLeft == 0) {
            // One receive of whatever is there: no look ahead first.
            const auto taken = socket.Receive(connection->received, MaxPiece);
            if (taken.outcome == TcpSocket::Io::WouldBlock) {
                if (socket.WaitReadable() == TcpSocket::Wait::Ready)
                    continue;
                // Woken by a close or a broken send, or the wait failed.
                return ended(ConnectionEnd::Unknown);
            }
            if (taken.outcome != TcpSocket::Io::Done)
                return ended(EndOf(taken));
            connection->receivedStart = 0;
            connection->receivedLeft = taken.count;
        }
        const char* piece = connection->received + connection->receivedStart;
        const size_t length = PieceLength(piece, connection->receivedLeft);
        connection->receivedStart += length;
        connection->receivedLeft -= length;
        if (OnReceive)
            OnReceive(piece, int(length));
        return ReceiveResult::Piece;
    }
}
