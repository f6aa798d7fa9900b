#include "link/device_link.h"

#include "link/protocol.h"
#include "link/receive_decoder.h"

DeviceLink::DeviceLink(StateRecord& state, LinkEvents& events) : state_(state), events_(events) {
    client_.OnReceive = [this](const char* bytes, int count) {
        ReceivePiece(state_, events_, bytes, count);
    };
}

DeviceLink::~DeviceLink() {
    Shutdown();
}

void DeviceLink::Shutdown() {
    StopReader();
    client_.CloseForGood();
    Reader.reset();
}

void DeviceLink::OpenLink() {
    {
        std::lock_guard lock(state_.StateLock);
        state_.RxLine.clear();
        state_.Reply.clear();
    }
    client_.SetActive(true);
    client_.SendText(Protocol::CmdSerial);
    std::lock_guard lock(state_.StateLock);
    state_.ProtoState = psSerial;
    state_.Reply.clear();
}

void DeviceLink::Execute(ReaderThread& reader) {
    try {
        OpenLink();
        while (reader.Running) {
            if (!client_.ReceiveLine() && reader.Running)
                reader.PauseBriefly(IdlePause); // link down: no busy loop
        }
    } catch (...) {
        // A reply that did not convert ends the reader silently; the
        // connection stays open but nothing reads it until a restart.
    }
}

std::unique_ptr<ReaderThread> DeviceLink::CreateReader() {
    return std::make_unique<ReaderThread>([this](ReaderThread& reader) { Execute(reader); });
}

bool DeviceLink::Send(const Bytes& bytes) {
    client_.SendText(bytes);
    return client_.Connected();
}

void DeviceLink::WaitForAck() {
    ::WaitForAck(state_, AckBound);
}

void DeviceLink::StartReader() {
    Reader = CreateReader();
    Reader->Start();
}

void DeviceLink::StopReader() {
    if (Reader && !Reader->Finished())
        Reader->Terminate();
}

void DeviceLink::RestartLink(const Bytes& host, int32_t port,
                             const std::function<void()>& beforeConnect) {
    client_.SetActive(false);
    client_.SetRemoteHost(host);
    client_.SetRemotePort(Bytes::number(port));
    StopReader();
    // The closed link makes the old reader's receive return at once; joining
    // it here guarantees only one reader ever receives.
    Reader.reset();
    Reader = CreateReader();
    if (beforeConnect)
        beforeConnect();
    Reader->Start();
}
