#include "link/device_link.h"

#include "link/protocol.h"
#include "link/receive_decoder.h"

DeviceLink::DeviceLink(StateRecord& state, LinkEvents& events) : state_(state), events_(events) {
    TcpClient1.OnReceive = [this](const char* bytes, int count) {
        TcpClient1Receive(state_, events_, bytes, count);
    };
}

DeviceLink::~DeviceLink() {
    Shutdown();
}

void DeviceLink::Shutdown() {
    StopReader();
    TcpClient1.CloseForGood();
    Reader.reset();
}

void DeviceLink::OpenLink() {
    {
        std::lock_guard lock(state_.StateLock);
        state_.RxLine.clear();
        state_.Reply.clear();
    }
    TcpClient1.SetActive(true);
    TcpClient1.SendText(Protocol::CmdSerial);
    std::lock_guard lock(state_.StateLock);
    state_.ProtoState = psSerial;
    state_.Reply.clear();
}

void DeviceLink::Execute(drayver& reader) {
    try {
        OpenLink();
        while (reader.Running) {
            if (TcpClient1.ReceiveLine() != ReceiveResult::Piece && reader.Running)
                reader.PauseBriefly(IdlePause); // link down: no busy loop
        }
    } catch (...) {
        // A reply that did not convert ends the reader silently; the
        // connection stays open but nothing reads it until a restart.
    }
}

std::unique_ptr<drayver> DeviceLink::CreateReader() {
    return std::make_unique<drayver>([this](drayver& reader) { Execute(reader); });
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
    TcpClient1.SetActive(false);
    TcpClient1.SetRemoteHost(host);
    TcpClient1.SetRemotePort(Bytes::number(port));
    StopReader();
    // The closed link makes the old reader's receive return at once; joining
    // it here guarantees only one reader ever receives.
    Reader.reset();
    Reader = CreateReader();
    if (beforeConnect)
        beforeConnect();
    Reader->Start();
}
