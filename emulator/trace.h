#pragma once

#include <string>
#include <string_view>

// The emulator's account of the conversation, one line per event on stdout. Lines are gathered
// and written with one call per flush, so tracing costs no syscall per byte or per line.
class Trace {
  public:
    explicit Trace(bool quiet) : quiet_(quiet) {}
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace() { flush(); }

    bool enabled() const { return !quiet_; }
    void line(std::string_view text);
    // Written even with --quiet: the port line that starters of the emulator wait for.
    void essential(std::string_view text);
    void flush();

  private:
    bool quiet_;
    std::string pending_;
};

// Wire bytes as a trace shows them: Windows-1251 text turned into UTF-8, control bytes as \xNN.
std::string printable(std::string_view wireBytes);
