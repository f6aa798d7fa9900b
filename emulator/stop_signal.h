#pragma once

#include <signal.h>

// SIGINT and SIGTERM ask the emulator to stop. Both stay blocked except while the server waits
// in ppoll() with waitMask(), so a signal can never slip in between checking requested() and
// going to sleep.
class StopSignal {
  public:
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool requested() const;
    const sigset_t& waitMask() const { return waitMask_; }

  private:
    sigset_t waitMask_;
};
