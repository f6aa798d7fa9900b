/*
 * Plays the remote end of a TCP connection on a thread of its own. The constructor binds, listens
 * and starts Serve, which accepts and receives in turn, records the results under mutex_ and
 * signals changed_, where the waiting calls sleep. Sending and closing run on the caller's thread
 * through a shared pointer taken under the lock, so the lock is not held during those socket
 * calls. Received bytes accumulate across connections.
 */
#include "socket/loopback_peer.h"

using namespace std::chrono;

namespace {

// The serving thread looks at the stop flag at least this often.
constexpr milliseconds kSlice{20};

} // namespace

LoopbackPeer::LoopbackPeer(PeerOptions options) : options_(options) {
    if (options_.receiveBuffer > 0)
        listener_.SetReceiveBuffer(options_.receiveBuffer); // inherited by accepted sockets
    listening_ = listener_.Valid() && listener_.BindLoopback(options_.port) && listener_.Listen(4);
    if (listening_)
        thread_ = std::thread([this] { Serve(); });
}

LoopbackPeer::~LoopbackPeer() {
    // The flag is set before the wake-up so that the woken thread finds it; the join then keeps
    // the members alive until Serve has returned.
    stopping_ = true;
    listener_.Wake();
    if (thread_.joinable())
        thread_.join();
}

int LoopbackPeer::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool LoopbackPeer::WaitForConnections(int count, milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return connections_ >= count; });
}

bool LoopbackPeer::Send(std::string_view bytes) {
    std::shared_ptr<TcpSocket> connection;
    {
        std::lock_guard lock(mutex_);
        connection = connection_;
    }
    if (!connection)
        return false;
    const auto deadline = steady_clock::now() + seconds(2);
    while (!bytes.empty()) {
        const auto io = connection->Send(bytes.data(), bytes.size());
        if (io.outcome == TcpSocket::Io::Done) {
            bytes.remove_prefix(io.count);
            continue;
        }
        // The 2 s cover all the bytes together, not each part. Rounding up turns a remainder of
        // 0.4 ms into a 1 ms wait instead of none.
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (io.outcome != TcpSocket::Io::WouldBlock || left.count() <= 0 ||
            connection->WaitWritable(left) != TcpSocket::Wait::Ready)
            return false;
    }
    return true;
}

std::shared_ptr<TcpSocket> LoopbackPeer::TakeConnection() {
    std::lock_guard lock(mutex_);
    return std::move(connection_);
}

void LoopbackPeer::CloseConnection() {
    // Dropping the pointer alone would not end the connection while Serve still holds a copy, so
    // it is shut down explicitly.
    if (const auto connection = TakeConnection())
        connection->ShutdownBoth();
}

// The reset goes out when the last holder lets go: here, or after the serving
// thread's current wait.
void LoopbackPeer::ResetConnection() {
    if (const auto connection = TakeConnection())
        connection->ResetOnClose();
}

std::string LoopbackPeer::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool LoopbackPeer::WaitForReceived(size_t count, milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return received_.size() >= count; });
}

bool LoopbackPeer::WaitFor(std::string_view text, milliseconds bound) {
    std::unique_lock lock(mutex_);
    // The whole record is searched, so a text split over two receives is found, and so is one that
    // came before the call.
    return changed_.wait_for(lock, bound,
                             [&] { return received_.find(text) != std::string::npos; });
}

void LoopbackPeer::Serve() {
    std::string buffer(64 * 1024, '\0');
    while (!stopping_) {
        std::shared_ptr<TcpSocket> connection;
        {
            std::lock_guard lock(mutex_);
            connection = connection_;
        }
        const bool reading = connection && options_.reads;
        // While a connection is read, accepting only polls and the 20 ms wait falls to
        // WaitReadable below; otherwise the wait is here.
        if (auto accepted = listener_.Accept(reading ? milliseconds(0) : kSlice)) {
            std::lock_guard lock(mutex_);
            connection_ = std::move(accepted);
            ++connections_;
            changed_.notify_all();
            continue;
        }
        if (!reading || connection->WaitReadable(kSlice) != TcpSocket::Wait::Ready)
            continue;
        const auto io = connection->Receive(buffer.data(), buffer.size());
        std::lock_guard lock(mutex_);
        if (io.outcome == TcpSocket::Io::Done) {
            received_.append(buffer.data(), io.count);
            changed_.notify_all();
        } else if (io.outcome != TcpSocket::Io::WouldBlock && connection_ == connection) {
            // Once this is empty, Send returns false until another connection is accepted.
            connection_.reset();
        }
    }
}
