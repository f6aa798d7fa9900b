#pragma once
// The connection to the controller and the reader that receives from it:
// opening the link, keeping it up, restarting it.
#include "link/ack_wait.h"
#include "link/link_events.h"
#include "link/link_port.h"
#include "link/reader_thread.h"
#include "link/state_record.h"
#include "link/tcp_client.h"

#include <atomic>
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
    bool WaitForListing() override;
    bool Up() const override { return status_ == LinkStatus::Up; }
    uint64_t ConnectionCount() const override { return connections_; }
    void Reopen() override;
    LinkStatus Status() const { return status_; }

    // Bound of every acknowledgement wait and of every send; tests shorten it.
    void SetAckBound(std::chrono::milliseconds bound);
    std::chrono::milliseconds AckBound() const { return ackBound_; }

    // While the link is down the reader connects again after the first
    // pause, then waits twice as long each time, up to the longest.
    static constexpr std::chrono::milliseconds FirstRetryPause{1000};
    static constexpr std::chrono::milliseconds LongestRetryPause{10000};

  private:
    // Connects, resets the card list and sends the serial-number query;
    // false when the connect failed.
    bool OpenLink();
    // Closes the link and starts a new reader on the same address.
    void Restart(const std::function<void()>& beforeConnect);
    void Execute(ReaderThread& reader);
    std::unique_ptr<ReaderThread> CreateReader();
    void SetStatus(LinkStatus status);
    // The connection failed: nothing more is sent on it and the reader
    // connects afresh.
    void MarkDown();

    TcpClient client_;
    StateRecord& state_;
    LinkEvents& events_;
    std::atomic<LinkStatus> status_{LinkStatus::Down};
    std::chrono::milliseconds ackBound_ = DefaultAckBound; // the user-interface thread's
    std::atomic<uint64_t> connections_{0};
    std::unique_ptr<ReaderThread> reader_;
};
