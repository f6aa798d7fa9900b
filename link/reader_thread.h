#pragma once
// The reader thread: created suspended, started once, one step below normal
// priority. Only Running ends its loop.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ReaderThread {
  public:
    using RunRoutine = std::function<void(ReaderThread&)>;

    explicit ReaderThread(RunRoutine execute);
    ~ReaderThread(); // waits for the thread; callers stop and unblock it first

    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

    void Start();
    // Clears Running and cuts a pause short.
    void Terminate();
    // Waits at most `pause`, less when Terminate comes first.
    void PauseBriefly(std::chrono::milliseconds pause);
    void WaitFor();
    bool Finished() const { return finished_; }

    std::atomic<uint8_t> Running{0};

  private:
    RunRoutine execute_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};
