#pragma once
// The operator's window as the card session sees it, recording what it is
// told as it is told: the typed notices, the progress shown and the passes of
// its event loop. How a front end words the notices is its own suites' work.
#include "transfer/operator_port.h"
#include "transfer/transfer_notice.h"

#include <QList>
#include <QStringList>

#include <functional>

class RecordingOperator : public OperatorPort {
  public:
    void Tell(const TransferNotice& notice) override { notices.append(notice); }
    // "name sent/total", and an empty entry at the end of an upload.
    void ShowProgress(const UploadProgress& shown) override {
        progress.append(shown.name +
                        QStringLiteral(" %1/%2").arg(shown.sentBytes).arg(shown.bodySize));
    }
    void EndProgress() override { progress.append(QString()); }
    void HandleEvents() override {
        ++eventPasses;
        if (duringEvents)
            duringEvents();
    }
    bool CloseRequested() const override { return closeRequested; }
    void SourceFilesChanged() override { ++sourceListings; }

    // The notices of one kind, in the order told.
    template <class Notice> QList<Notice> Told() const {
        QList<Notice> told;
        for (const TransferNotice& notice : notices)
            if (const auto* one = std::get_if<Notice>(&notice))
                told.append(*one);
        return told;
    }

    QList<TransferNotice> notices;
    QStringList progress;
    int eventPasses = 0;
    int sourceListings = 0;
    bool closeRequested = false;
    std::function<void()> duringEvents; // runs at each pass, as operator input would
};
