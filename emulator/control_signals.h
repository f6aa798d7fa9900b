#pragma once

#include <signal.h>

// SIGINT and SIGTERM ask the emulator to stop; SIGUSR1 asks it to drop its connection at once, as
// a controller that reboots would. All three stay blocked except while the server waits in
// ppoll() with waitMask(), so a signal can never slip in between checking for a request and going
// to sleep.
class ControlSignals {
  public:
    ControlSignals();
    ControlSignals(const ControlSignals&) = delete;
    ControlSignals& operator=(const ControlSignals&) = delete;

    bool stopRequested() const;
    // True once for each drop request; several SIGUSR1 before the server looks count as one.
    bool takeDropRequest();
    const sigset_t& waitMask() const { return waitMask_; }

  private:
    sigset_t waitMask_;
};
