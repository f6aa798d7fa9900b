#pragma once
// The scripted link and an operator that words what it is told as the window
// does: for the suites that check the card session's notices in the window's
// Russian (they link the window's texts).
#include "app/transfer_texts.h"
#include "support/recording_operator.h"
#include "support/scripted_link.h"

#include <QStringList>

// The operator's window, recording besides the notices what it is told in the
// window's words, one text per box.
class FakeOperator : public RecordingOperator {
  public:
    void Tell(const TransferNotice& notice) override {
        RecordingOperator::Tell(notice);
        messages.append(NoticeTexts(notice));
    }

    QStringList messages;
};
