#pragma once
// Records what the decoder and the dispatcher ask of the link, in order, as
// one entry each; the card-listing indices are kept apart as well, for
// checks on their numbering.
#include "link/receive_decoder.h"

#include <QList>

#include <vector>

class RecordingEvents : public DecoderEvents {
  public:
    explicit RecordingEvents(const StateRecord* state = nullptr) : state_(state) {}

    void Send(const Bytes& query) override { log.append("send " + query); }
    // The entry's name as the decoder stored it, when the record is known.
    void EntryAdded(int index) override {
        Bytes line = "line " + Bytes::number(index);
        if (state_)
            line += " " + state_->CardEntries[size_t(index)].name;
        log.append(line);
        lineIndices.push_back(index);
    }
    void ReportChanged() override { log.append("report"); }
    void FreeSpaceChanged() override { log.append("free"); }

    QList<Bytes> log;
    std::vector<int> lineIndices;

  private:
    const StateRecord* state_;
};
