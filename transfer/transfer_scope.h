#pragma once
// One transfer at a time: an upload lets the window handle its messages
// between lines, so the operator could start another transfer or the address
// dialog in the middle of it. Such a second command is refused: it does
// nothing and the running transfer goes on undisturbed.
class TransferScope {
  public:
    explicit TransferScope(bool& running) : running_(running), refused_(running) {
        running_ = true;
    }
    ~TransferScope() {
        if (!refused_)
            running_ = false;
    }
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

    bool Refused() const { return refused_; }

  private:
    bool& running_;
    bool refused_;
};
