#pragma once
// The connection to the controller: one blocking IPv4 TCP client whose
// socket may be closed from one thread while another is blocked in it.
#include "common/text.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class TcpSocket;

class TcpClient {
  public:
    using ReceiveHandler = std::function<void(const char* bytes, int count)>;

    TcpClient();
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // A changed value closes an open connection first; the same value changes nothing.
    void SetRemoteHost(const Bytes& host);
    void SetRemotePort(const Bytes& port);
    Bytes RemoteHost() const;
    Bytes RemotePort() const;

    // true: creates a socket and connects, waiting up to ConnectTimeout;
    // nothing happens when already active, even if that connect failed.
    // false: shuts the connection down and closes it; a receive blocked on
    // another thread returns at once.
    void SetActive(bool active);
    // Closes the connection for the rest of the program's run: a reader that
    // is only now reaching its connect cannot open a new one behind it.
    void CloseForGood();
    bool Active() const;
    bool Connected() const;

    // Sends all bytes in one piece, never interleaved with another thread's
    // send; lost without notice when not connected.
    void SendText(const Bytes& text);

    // Hands each received piece to OnReceive: up to the first CR LF (the
    // search stops at a zero byte) or all available bytes, at most 511.
    // Returns after a piece that ended with CR LF, or at once when nothing
    // can be received. Returns whether any piece was delivered.
    bool ReceiveLine();

    ReceiveHandler OnReceive;
    std::chrono::milliseconds ConnectTimeout{5000};

    static constexpr int MaxPiece = 511;

  private:
    std::shared_ptr<TcpSocket> CurrentSocket() const;

    mutable std::mutex mutex_; // guards the fields below, never held while blocking
    Bytes remoteHost_ = "192.168.0.106";
    Bytes remotePort_ = "23";
    std::shared_ptr<TcpSocket> socket_;
    bool closedForGood_ = false;
};
