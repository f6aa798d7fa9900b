#pragma once
// The controller's side of a loopback connection, played by a test on its
// own thread over the same socket layer: it accepts connections (a new one
// replaces the old), records what arrives unless told to stop reading, and
// sends, closes or resets when the test says so.
#include "link/tcp_socket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct PeerOptions {
    uint16_t port = 0; // 0: any free port
    // false: a controller whose network side lives on but that reads nothing.
    bool reads = true;
    int receiveBuffer = 0; // 0: the system's size
};

class LoopbackPeer {
  public:
    explicit LoopbackPeer(PeerOptions options = {});
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Listening() const { return listening_; }
    uint16_t Port() const { return listener_.LocalPort(); }
    int Connections() const;
    bool WaitForConnections(int count, std::chrono::milliseconds bound);

    // All bytes to the current connection within 2 s.
    bool Send(std::string_view bytes);
    // Ends the current connection in order, or resets it.
    void CloseConnection();
    void ResetConnection();

    std::string Received() const;
    bool WaitForReceived(size_t count, std::chrono::milliseconds bound);
    bool WaitFor(std::string_view text, std::chrono::milliseconds bound);

  private:
    void Serve();
    std::shared_ptr<TcpSocket> TakeConnection();

    const PeerOptions options_;
    TcpSocket listener_;
    bool listening_ = false;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_; // guards the fields below
    std::condition_variable changed_;
    // Shared with the serving thread, so that a test closing it never frees
    // a handle that thread still waits on.
    std::shared_ptr<TcpSocket> connection_;
    int connections_ = 0;
    std::string received_;
    std::thread thread_;
};
