// The reader's priority: one step down for the thread that asks, none for the others.
#include "link/platform.h"
#include "socket/harness.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Larger is more urgent on both systems: Windows' thread priority, or the negated nice value.
int OwnPriority() {
#ifdef _WIN32
    return ::GetThreadPriority(::GetCurrentThread());
#else
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    if (errno != 0)
        throw harness::Skip{"the thread's nice value cannot be read"};
    return -nice;
#endif
}

} // namespace

TEST_CASE(lowersOnlyTheCallingThread) {
    const int before = OwnPriority();
#ifndef _WIN32
    if (-before >= 19)
        throw harness::Skip{"this thread already has the lowest priority"};
#endif
    int lowered = before;
    std::thread reader([&] {
        LowerThreadPriorityOneStep();
        lowered = OwnPriority();
    });
    reader.join();
    CHECK_EQ(lowered, before - 1);
    CHECK_EQ(OwnPriority(), before);
}
