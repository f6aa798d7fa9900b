#pragma once
// What the client tests share: addressing the client at a loopback peer,
// collecting the pieces it receives, and receiving on another thread with a
// bound.
#include "link/tcp_client.h"
#include "socket/harness.h"
#include "socket/loopback_peer.h"

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

inline std::ostream& operator<<(std::ostream& out, SendResult result) {
    const char* names[] = {"Sent", "NotConnected", "Failed", "TimedOut"};
    return out << names[int(result)];
}

inline std::ostream& operator<<(std::ostream& out, ReceiveResult result) {
    const char* names[] = {"Piece", "Idle", "Ended"};
    return out << names[int(result)];
}

inline void Address(TcpClient& client, uint16_t port) {
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort(std::to_string(port));
}

inline bool ConnectTo(TcpClient& client, LoopbackPeer& peer) {
    Address(client, peer.Port());
    client.SetActive(true);
    return client.Connected() && peer.WaitForConnections(1, 5s);
}

// ReceiveLine on another thread, waited for at most `bound`; empty when it
// is still blocked then (it is unblocked by closing the client).
inline std::optional<ReceiveResult> ReceiveWithin(TcpClient& client,
                                                  std::chrono::milliseconds bound) {
    auto receive = std::async(std::launch::async, [&] { return client.ReceiveLine(); });
    if (receive.wait_for(bound) == std::future_status::ready)
        return receive.get();
    client.SetActive(false);
    receive.wait();
    return std::nullopt;
}

// Every piece the client hands over, in order.
class PieceLog {
  public:
    explicit PieceLog(TcpClient& client) {
        client.OnReceive = [this](const char* bytes, int count) {
            std::lock_guard lock(mutex_);
            pieces_.emplace_back(bytes, size_t(count));
        };
    }
    std::vector<std::string> Pieces() const {
        std::lock_guard lock(mutex_);
        return pieces_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> pieces_;
};
