// Runs every registered test of the socket layer and closes with one count
// line. A test that hangs ends the run as failed instead of hanging it.
#include "socket/harness.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

constexpr seconds kLongestTest{60};

struct Test {
    const char* name;
    void (*body)();
};

std::vector<Test>& Tests() {
    static std::vector<Test> tests;
    return tests;
}

std::atomic<int> passed{0};
std::atomic<int> failed{0};
bool currentFailed = false;
std::string currentRow;

void PrintTotals() {
    std::printf("socket layer: %d passed, %d failed\n", passed.load(), failed.load());
    std::fflush(stdout);
}

// Ends the run when one test takes longer than kLongestTest.
class Watchdog {
  public:
    Watchdog()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              for (;;) {
                  const int seen = started_;
                  if (!changed_.wait_for(lock, kLongestTest,
                                         [&] { return done_ || started_ != seen; })) {
                      std::printf("FAIL %s: still running after %d s\n", current_,
                                  int(kLongestTest.count()));
                      ++failed;
                      PrintTotals();
                      std::_Exit(1);
                  }
                  if (done_)
                      return;
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Starting(const char* name) {
        {
            std::lock_guard lock(mutex_);
            current_ = name;
            ++started_;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* current_ = "";
    int started_ = 0;
    bool done_ = false;
    std::thread thread_;
};

} // namespace

namespace harness {

void Register(const char* name, void (*body)()) {
    Tests().push_back({name, body});
}

void Fail(const std::string& what, const char* file, int line) {
    currentFailed = true;
    const std::string row = currentRow.empty() ? "" : " [" + currentRow + "]";
    std::printf("  %s:%d: %s%s\n", file, line, what.c_str(), row.c_str());
    std::fflush(stdout);
}

Row::Row(std::string name) {
    currentRow = std::move(name);
}

Row::~Row() {
    currentRow.clear();
}

std::string Quote(std::string_view bytes) {
    constexpr size_t kShown = 40;
    std::string quoted = "\"";
    for (const char c : bytes.substr(0, kShown)) {
        if (c == '\r')
            quoted += "\\r";
        else if (c == '\n')
            quoted += "\\n";
        else if (c == '"' || c == '\\')
            quoted += std::string("\\") + c;
        else if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            quoted += escaped;
        } else
            quoted += c;
    }
    quoted += "\"";
    if (bytes.size() > kShown)
        quoted += "... (" + std::to_string(bytes.size()) + " bytes)";
    return quoted;
}

} // namespace harness

int main() {
    Watchdog watchdog;
    for (const Test& test : Tests()) {
        watchdog.Starting(test.name);
        currentFailed = false;
        const auto start = steady_clock::now();
        try {
            test.body();
        } catch (const harness::Skip& skip) {
            std::printf("SKIP %s: %s\n", test.name, skip.reason.c_str());
            continue;
        } catch (const harness::Stop&) {
        } catch (const std::exception& error) {
            harness::Fail(std::string("exception: ") + error.what(), test.name, 0);
        }
        const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
        std::printf("%s %s (%d ms)\n", currentFailed ? "FAIL" : "PASS", test.name, int(took));
        std::fflush(stdout);
        ++(currentFailed ? failed : passed);
    }
    PrintTotals();
    return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
