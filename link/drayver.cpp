/*
 * Runs one routine on a thread that exists from construction but is held at a condition variable
 * until Start or the destructor lets it go. The mutex covers started_ and the changes of Running,
 * and a notify follows them, so neither the first wait nor a pause misses one.
 */
#include "link/drayver.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
void LowerOwnPriorityOneStep() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // -1 is also a valid priority, so only errno, cleared beforehand, tells a failed call from a
    // real value.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, tid, current + 1);
}
} // namespace

drayver::drayver(RunRoutine execute) : execute_(std::move(execute)) {
    thread_ = std::thread([this] {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return started_; });
        }
        LowerOwnPriorityOneStep();
        if (Running)
            execute_(*this);
        finished_ = true;
    });
}

drayver::~drayver() {
    {
        // A reader that was never started must still leave its thread.
        std::lock_guard lock(mutex_);
        // A started routine keeps its Running here, so Terminate has to come first or the join
        // waits until the routine ends by itself.
        if (!started_)
            Running = 0;
        started_ = true;
    }
    changed_.notify_all();
    WaitFor();
}

void drayver::Start() {
    {
        std::lock_guard lock(mutex_);
        Running = 1;
        started_ = true;
    }
    changed_.notify_all();
}

void drayver::Terminate() {
    {
        std::lock_guard lock(mutex_);
        Running = 0;
    }
    changed_.notify_all();
}

void drayver::PauseBriefly(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, pause, [this] { return Running == 0; });
}

void drayver::WaitFor() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}
