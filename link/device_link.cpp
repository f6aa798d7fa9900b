#include "link/device_link.h"

#include "link/protocol.h"
#include "link/receive_decoder.h"

#include <algorithm>

namespace {
// The step of a listing wait: the decoder marks the end of a listing in the
// state record without waking anybody.
constexpr std::chrono::milliseconds ListingPollStep{5};
} // namespace

DeviceLink::DeviceLink(StateRecord& state, LinkEvents& events) : state_(state), events_(events) {
    client_.OnReceive = [this](const char* bytes, int count) {
        ReceivePiece(state_, events_, bytes, count);
    };
}

void DeviceLink::SetAckBound(std::chrono::milliseconds bound) {
    ackBound_ = bound;
    client_.SendBound = bound;
}

DeviceLink::~DeviceLink() {
    Shutdown();
}

void DeviceLink::Shutdown() {
    StopReader();
    client_.CloseForGood();
    reader_.reset();
}

void DeviceLink::SetStatus(LinkStatus status) {
    if (status_.exchange(status) != status)
        events_.LinkStatusChanged(status);
}

void DeviceLink::MarkDown() {
    {
        std::lock_guard lock(state_.StateLock);
        state_.ProtoState = psStart; // nothing is ready until the next handshake
    }
    SetStatus(LinkStatus::Down);
    client_.SetActive(false); // a reader blocked in its receive returns at once
}

bool DeviceLink::OpenLink() {
    SetStatus(LinkStatus::Connecting);
    {
        std::lock_guard lock(state_.StateLock);
        state_.RxLine.clear();
        state_.Reply.clear();
    }
    client_.SetActive(true);
    const bool connected = client_.Connected();
    if (connected) {
        {
            // The handshake ends with a listing of the whole card.
            std::lock_guard lock(state_.StateLock);
            state_.CardLineCount = 0;
            ++state_.CardListGeneration;
            state_.ListLeft = 0;
            events_.CardListReset();
        }
        ++connections_;
        SetStatus(LinkStatus::Up);
    } else {
        SetStatus(LinkStatus::Down);
    }
    Send(Protocol::CmdSerial); // lost when the connect failed
    std::lock_guard lock(state_.StateLock);
    state_.ProtoState = psSerial;
    state_.Reply.clear();
    return connected;
}

void DeviceLink::Execute(ReaderThread& reader) {
    auto pause = FirstRetryPause;
    for (bool first = true; reader.Running; first = false) {
        if (!first) {
            reader.PauseBriefly(pause);
            pause = std::min(pause * 2, LongestRetryPause);
            if (!reader.Running)
                break;
            client_.SetActive(false); // a fresh socket for the next connect
        }
        try {
            if (!OpenLink())
                continue;
            pause = FirstRetryPause;
            while (reader.Running && client_.ReceiveLine() == ReceiveResult::Piece) {
            }
        } catch (...) {
            // A reply that did not convert ends the reader silently; the
            // operator's next transfer finds no acknowledgement and reopens
            // the link.
            return;
        }
        if (reader.Running)
            MarkDown();
    }
}

std::unique_ptr<ReaderThread> DeviceLink::CreateReader() {
    return std::make_unique<ReaderThread>([this](ReaderThread& reader) { Execute(reader); });
}

void DeviceLink::StartReader() {
    reader_ = CreateReader();
    reader_->Start();
}

void DeviceLink::StopReader() {
    if (reader_ && !reader_->Finished())
        reader_->Terminate();
}

void DeviceLink::RestartLink(const Bytes& host, int32_t port,
                             const std::function<void()>& beforeConnect) {
    client_.SetRemoteHost(host);
    client_.SetRemotePort(Bytes::number(port));
    Restart(beforeConnect);
}

void DeviceLink::Restart(const std::function<void()>& beforeConnect) {
    SetStatus(LinkStatus::Down);
    client_.SetActive(false);
    StopReader();
    // The closed link makes the old reader's receive return at once; joining
    // it here guarantees only one reader ever receives.
    reader_.reset();
    client_.SetActive(false); // what a reader late to its connect opened
    reader_ = CreateReader();
    if (beforeConnect)
        beforeConnect();
    reader_->Start();
}

void DeviceLink::Reopen() {
    Restart({});
}

bool DeviceLink::Send(const Bytes& bytes) {
    if (!Up())
        return false; // commands on a down link are not sent
    if (client_.SendText(bytes) == SendResult::Sent)
        return true;
    // The client has broken the connection, so the reader's receive ends and
    // the reader marks the link down and connects afresh. The decoder may be
    // sending here with the state record locked: nothing more is done now.
    SetStatus(LinkStatus::Down);
    return false;
}

void DeviceLink::WaitForAck() {
    ::WaitForAck(state_, ackBound_);
}

bool DeviceLink::WaitForListing() {
    const auto deadline = std::chrono::steady_clock::now() + ackBound_;
    while (Up()) {
        {
            std::lock_guard lock(state_.StateLock);
            if (state_.ProtoState == psReady)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock lock(state_.AckMutex);
        state_.AckChanged.wait_for(lock, ListingPollStep);
    }
    return false;
}
