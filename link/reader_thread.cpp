/*
 * Holds a new thread back until it is started, then runs the given routine on it at lowered
 * priority. Terminate only clears Running and returns; the routine has to see that and leave, and
 * WaitFor waits for it.
 */
#include "link/reader_thread.h"

#include "link/platform.h"

ReaderThread::ReaderThread(RunRoutine execute) : execute_(std::move(execute)) {
    thread_ = std::thread([this] {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return started_; });
        }
        LowerThreadPriorityOneStep();
        // Still 0 when the destructor released a reader that was never started: the routine is
        // then skipped.
        if (Running)
            execute_(*this);
        finished_ = true;
    });
}

ReaderThread::~ReaderThread() {
    {
        // A reader that was never started must still leave its thread.
        std::lock_guard lock(mutex_);
        if (!started_)
            Running = 0;
        started_ = true;
    }
    changed_.notify_all();
    WaitFor();
}

void ReaderThread::Start() {
    {
        std::lock_guard lock(mutex_);
        Running = 1;
        started_ = true;
    }
    changed_.notify_all();
}

void ReaderThread::Terminate() {
    {
        std::lock_guard lock(mutex_);
        Running = 0;
    }
    changed_.notify_all();
}

void ReaderThread::PauseBriefly(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so after an earlier Terminate the pause returns at
    // once.
    changed_.wait_for(lock, pause, [this] { return Running == 0; });
}

void ReaderThread::WaitFor() {
    // A thread cannot join itself, so a call from within the routine returns without waiting.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}
