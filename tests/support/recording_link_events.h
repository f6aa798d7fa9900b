#pragma once
// Records what the decoder and the dispatcher ask of the window and the
// connection, in order, as one entry each; the card-list line indices are
// kept apart as well, for checks on their numbering.
#include "link/link_events.h"

#include <QList>

#include <vector>

class RecordingEvents : public LinkEvents {
  public:
    void SendText(const Bytes& text) override { log.append("send " + text); }
    void AddCardLine(int index, const Bytes& text) override {
        log.append("line " + Bytes::number(index) + " " + text);
        lineIndices.push_back(index);
    }
    void ShowFreeSpace(const Bytes& text) override { log.append("free " + text); }
    void ShowLabelMenu() override { log.append("label"); }
    void DeviceInfoChanged() override { log.append("info"); }
    void FirmwareGateDue() override { log.append("gate"); }
    void CardListReset() override { log.append("reset"); }
    void LinkStatusChanged(LinkStatus status) override {
        log.append("link " + Bytes::number(int(status)));
    }

    QList<Bytes> log;
    std::vector<int> lineIndices;
};
