#pragma once
// Objects whose functions must run on the thread that created them (the
// user-interface thread) check it here; debug builds and the sanitizer run
// stop at a call from any other thread.
#include <cassert>
#include <thread>

class OwnerThread {
  public:
    void Check() const {
        assert(std::this_thread::get_id() == id_ && "called off the user-interface thread");
    }

  private:
    std::thread::id id_ = std::this_thread::get_id();
};
