#pragma once
// The connection to the controller and the reader that receives from it:
// opening the link, starting and stopping readers, restarting the link.
#include "link/drayver.h"
#include "link/link_events.h"
#include "link/state_record.h"
#include "link/tcp_client.h"

#include <functional>
#include <memory>

class DeviceLink {
  public:
    DeviceLink(StateRecord& state, LinkEvents& events);
    ~DeviceLink();
    // Closes the connection and waits for the reader; the state record and
    // the window may go only after this.
    void Shutdown();

    TcpClient TcpClient1;

    void StartReader();
    void StopReader();
    // Closes the link, re-addresses it, waits until the old reader has left
    // its loop, then starts a new reader. `beforeConnect` runs on the calling
    // thread after the new reader exists but before it may open the link.
    void RestartLink(const Bytes& host, int32_t port,
                     const std::function<void()>& beforeConnect = {});
    void SendText(const Bytes& text) { TcpClient1.SendText(text); }

    // Longest idle pause of a reader whose link is down.
    static constexpr std::chrono::milliseconds IdlePause{20};

  private:
    void OpenLink();
    void Execute(drayver& reader);
    std::unique_ptr<drayver> CreateReader();

    StateRecord& state_;
    LinkEvents& events_;
    std::unique_ptr<drayver> Reader;
};
