#pragma once
// The connection to the controller: one IPv4 TCP client whose connection
// may be closed from one thread while another is blocked in it. Standard
// C++ only, so that it builds for Linux and Windows alike.
#include "link/tcp_socket.h"

#include <atomic>
#include <chrono>
#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

enum class SendResult { Sent, NotConnected, Failed, TimedOut };
enum class ReceiveResult { Piece, Idle, Ended };
// How a connection that ReceiveLine found Ended went, as far as the system
// tells: the peer closed it in order, reset it, stopped answering at all
// (keep-alive), or a send broke it.
enum class ConnectionEnd { Closed, Reset, Dead, SendBroke, Unknown };

// A byte string of another library (the program's own byte text) that has
// data() and size(): passed on as a view, so callers need not convert.
template <class Text>
concept OtherByteString =
    !std::convertible_to<const Text&, std::string_view> && requires(const Text& text) {
    { text.data() } -> std::convertible_to<const char*>;
    { text.size() } -> std::integral;
};

class TcpClient {
  public:
    using ReceiveHandler = std::function<void(const char* bytes, int count)>;

    TcpClient();
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // A changed value closes an open connection first; the same value changes nothing.
    void SetRemoteHost(std::string_view host);
    void SetRemotePort(std::string_view port);
    std::string RemoteHost() const;
    std::string RemotePort() const;

    // true: creates a socket and connects, waiting up to ConnectTimeout;
    // nothing happens when already active, even if that connect failed or
    // the connection has broken since: the caller deactivates first.
    // false: shuts the connection down and closes it; a connect or receive
    // blocked on another thread returns at once.
    void SetActive(bool active);
    // Closes the connection for the rest of the program's run: a reader that
    // is only now reaching its connect cannot open a new one behind it.
    void CloseForGood();
    bool Active() const;
    // false after a failed connect, once the connection has ended or broken,
    // and when not active.
    bool Connected() const;
    // How the last connect ended: whether it was refused (or the address is
    // unreachable or unknown) or got no answer within ConnectTimeout.
    // Refused when not active.
    ConnectResult ConnectOutcome() const;

    // Sends all bytes, never interleaved with another thread's send, within
    // SendBound. Failed or TimedOut (the controller stopped reading and the
    // buffers are full) leave the connection broken: Connected() turns false
    // and a reader blocked in ReceiveLine returns Ended at once.
    SendResult SendText(std::string_view bytes);
    // Sends each text whole, in order, each with a send of its own, in one
    // turn: no other thread's send comes between them. The first text
    // finishes within SendBound of the call, each later one within
    // SendBound of the moment it first has to wait. Sent only when every
    // text went; what fails leaves the connection as SendText does.
    SendResult SendEach(std::span<const std::string_view> texts);

    // Hands one received piece to OnReceive: up to and including the first
    // CR LF (the search stops at a zero byte), or the rest of what one
    // receive of at most MaxPiece bytes took; the rest waits for the next
    // call. Blocks until a piece, the end, or SetActive(false).
    // Piece: one piece delivered. Idle (at once): not connected, or closed by
    // us. Ended: the controller closed or reset the connection, a receive
    // failed, or a send broke it; returned again on every call until
    // SetActive(false).
    ReceiveResult ReceiveLine();
    // How the connection went that ReceiveLine last returned Ended for.
    ConnectionEnd LastEnd() const { return lastEnd_; }

    template <OtherByteString Text> void SetRemoteHost(const Text& host) {
        SetRemoteHost(std::string_view(host.data(), size_t(host.size())));
    }
    template <OtherByteString Text> void SetRemotePort(const Text& port) {
        SetRemotePort(std::string_view(port.data(), size_t(port.size())));
    }
    template <OtherByteString Text> SendResult SendText(const Text& bytes) {
        return SendText(std::string_view(bytes.data(), size_t(bytes.size())));
    }

    ReceiveHandler OnReceive;
    std::chrono::milliseconds ConnectTimeout{5000};
    // Every send finishes within this or fails; set from any thread.
    std::atomic<std::chrono::milliseconds> SendBound{std::chrono::milliseconds(10000)};

    static constexpr int MaxPiece = 511;

  private:
    struct Connection;
    std::shared_ptr<Connection> CurrentConnection() const;

    mutable std::mutex mutex_; // guards the fields below, never held while blocking
    std::string remoteHost_ = "192.168.0.106";
    std::string remotePort_ = "23";
    std::shared_ptr<Connection> connection_;
    bool closedForGood_ = false;
    std::atomic<ConnectionEnd> lastEnd_{ConnectionEnd::Unknown};
};
