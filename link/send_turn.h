#pragma once
// Sends to the controller take turns: each waits for its turn only until its
// own deadline, so a send stuck behind a controller that stopped reading
// holds up the others no longer than their own bound. (std::timed_mutex
// would do the same, but GCC 12's ThreadSanitizer misses its timed lock and
// reports every unlock as a fault.)
#include <chrono>
#include <condition_variable>
#include <mutex>

class SendTurn {
  public:
    // For std::unique_lock(turn, deadline).
    bool try_lock_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!free_.wait_until(lock, deadline, [&] { return !taken_; }))
            return false;
        taken_ = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard lock(mutex_);
            taken_ = false;
        }
        free_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool taken_ = false;
};
