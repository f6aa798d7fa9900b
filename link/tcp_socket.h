#pragma once
// One IPv4 TCP socket, the same on Linux and Windows: the client's
// connection to the controller, and the loopback peers of the tests.
// Sockets never block; the waits below do, and each socket has its own
// wake-up: after Wake() every wait on it, on any thread, returns at once,
// for good. The handle is released only by the destructor, so a thread
// still waiting on the socket never meets a reused handle.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Probes of an idle connection, so that a peer gone without a word (a pulled
// cable, a switch without power) is noticed: the first after `idle`, then
// every `interval`; `probes` unanswered end the connection.
struct KeepAlive {
    std::chrono::seconds idle;
    std::chrono::seconds interval;
    int probes;
    bool operator==(const KeepAlive&) const = default;
};

// The controller's TCP stack answers the probes by itself: an idle link that
// went dead is down within idle + interval * probes.
inline constexpr KeepAlive ControllerKeepAlive{std::chrono::seconds(5), std::chrono::seconds(1), 3};

// How a connect ended: Refused also when the address is unreachable, or
// when the socket was woken first; NoAnswer when its bound passed.
enum class ConnectResult { Connected, Refused, NoAnswer };

class TcpSocket {
  public:
    enum class Wait { Ready, Woken, TimedOut, Failed };
    struct Io {
        enum Outcome { Done, WouldBlock, Ended, Failed } outcome;
        size_t count = 0; // bytes moved when Done
        // Failed: the peer or the network reset the connection, or nobody
        // answers on it any more (keep-alive, retransmissions).
        enum Failure { Other, Reset, Dead } failure = Other;
    };

    TcpSocket();
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Whether the socket and its wake-up could be created.
    bool Valid() const;

    // Connects within `bound` unless woken meanwhile. Sets TCP_NODELAY: the
    // controller's commands are short and each one waits for its reply; and
    // ControllerKeepAlive.
    ConnectResult Connect(uint32_t address, uint16_t port, std::chrono::milliseconds bound);
    // Whether keep-alive is on and, where the system tells, its timing.
    struct KeepAliveState {
        bool on = false;
        std::optional<KeepAlive> timing;
    };
    KeepAliveState KeepAliveNow() const;

    // Peers of the tests: a socket bound to 127.0.0.1 (port 0: any free
    // one) refuses connections until it listens.
    bool BindLoopback(uint16_t port);
    bool Listen(int backlog);
    uint16_t LocalPort() const;
    // Empty when no connection arrived within `bound`.
    std::unique_ptr<TcpSocket> Accept(std::chrono::milliseconds bound);
    void SetReceiveBuffer(int bytes);
    // Closing then resets the connection instead of ending it in order.
    void ResetOnClose();

    // Readable (or a connection to accept, or the end); no bound: until woken.
    Wait WaitReadable(std::optional<std::chrono::milliseconds> bound = std::nullopt);
    Wait WaitWritable(std::chrono::milliseconds bound);

    Io Receive(char* buffer, size_t size);
    Io Send(const char* bytes, size_t size);

    void ShutdownBoth();
    void Wake();

  private:
    struct Native; // the platform's handles
    explicit TcpSocket(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

// The first IPv4 address the system's name lookup finds for `name`, in host
// byte order.
std::optional<uint32_t> LookUpIpv4(const std::string& name);
