#pragma once
// The connection to the controller and the reader that receives from it:
// opening the link, starting and stopping readers, restarting the link.
#include "link/ack_wait.h"
#include "link/link_events.h"
#include "link/link_port.h"
#include "link/reader_thread.h"
#include "link/state_record.h"
#include "link/tcp_client.h"

#include <functional>
#include <memory>

class DeviceLink : public LinkPort {
  public:
    DeviceLink(StateRecord& state, LinkEvents& events);
    ~DeviceLink() override;
    // Closes the connection and waits for the reader; the state record and
    // the window may go only after this.
    void Shutdown();

    TcpClient& Client() { return client_; }

    void StartReader();
    void StopReader();
    // Closes the link, re-addresses it, waits until the old reader has left
    // its loop, then starts a new reader. `beforeConnect` runs on the calling
    // thread after the new reader exists but before it may open the link.
    void RestartLink(const Bytes& host, int32_t port,
                     const std::function<void()>& beforeConnect = {});
    bool Send(const Bytes& bytes) override;
    void WaitForAck() override;

    // Bound of every acknowledgement wait; tests shorten it.
    std::chrono::milliseconds AckBound = DefaultAckBound;

    // Longest idle pause of a reader whose link is down.
    static constexpr std::chrono::milliseconds IdlePause{20};

  private:
    void OpenLink();
    void Execute(ReaderThread& reader);
    std::unique_ptr<ReaderThread> CreateReader();

    TcpClient client_;
    StateRecord& state_;
    LinkEvents& events_;
    std::unique_ptr<ReaderThread> Reader;
};
