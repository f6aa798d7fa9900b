#pragma once
// Sampling what the window shows while a transfer runs inside its own event loop.
#include <QObject>

#include <functional>
#include <utility>

// Runs `sample` each time the window handles its waiting messages: the call
// posts itself again while it runs, and a pass of the event loop handles only
// what was posted before it began, so every pass runs it exactly once.
class EachEventPass : public QObject {
  public:
    explicit EachEventPass(std::function<void()> sample) : sample_(std::move(sample)) { Post(); }
    void Stop() { stopped_ = true; }

  private:
    void Post() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (stopped_)
                    return;
                sample_();
                Post();
            },
            Qt::QueuedConnection);
    }
    std::function<void()> sample_;
    bool stopped_ = false;
};
