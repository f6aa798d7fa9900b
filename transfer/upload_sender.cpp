#include "transfer/upload_sender.h"

#include "common/percent.h"
#include "link/protocol.h"

#include <chrono>

// A cut line goes out in one send.
static_assert(MaxBodySend > MaxCutLineLength + 2);

void UploadSender::SendCutList(const Bytes& deviceName, const CutFileSurvey& read,
                               const QString& progressName) {
    const Bytes header = Protocol::CutUploadHeader(deviceName, read.BodySize);
    if (read.BodySize == 0) {
        link_.SendAwaitingAck(header, [this] { GiveOperatorTurn(window_); });
        return;
    }
    link_.Send(header);
    midBody_ = true;
    SendLines(*read.Body, progressName, read.BodySize, /*paced=*/true);
}

void UploadSender::SendLabel(const CutFileSurvey& label, const QString& progressName) {
    link_.Send(Protocol::LabelUploadHeader(label.BodySize));
    midBody_ = true;
    SendLines(*label.Body, progressName, label.BodySize, /*paced=*/false);
}

void UploadSender::SendLines(const BodyBytes& body, const QString& progressName, int64_t bodySize,
                             bool paced) {
    const std::unique_ptr<UploadBodyPieces> pieces = body.Pieces();
    int64_t shownPercent = -1;
    auto nextEventPass = std::chrono::steady_clock::now();
    link_.SendBody(*pieces, paced, [&](int64_t sent) {
        // A new share on the screen and a pass of the event loop cost more
        // than sending a short line: the window shows the progress and
        // handles its messages every few milliseconds, which keeps it just as
        // responsive for the operator. The whole file's share is shown as
        // soon as the last line is out; its messages wait for the next pass,
        // or for the end of the upload.
        const auto now = std::chrono::steady_clock::now();
        const bool passDue = now >= nextEventPass;
        if (!passDue && sent < bodySize)
            return;
        const int64_t percent = UploadPercent(sent, bodySize);
        if (percent != shownPercent) {
            shownPercent = percent;
            window_.ShowProgress({progressName, sent, bodySize});
        }
        if (!passDue)
            return;
        GiveOperatorTurn(window_);
        nextEventPass = now + ProgressInterval;
    });
    midBody_ = false;
}
