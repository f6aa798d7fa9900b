/*
 * Gathers trace lines in one string and writes them to standard output on a flush, and makes raw
 * wire bytes readable. An essential line flushes at once and takes the earlier lines out ahead of
 * it, so the order holds.
 */
#include "trace.h"

#include "text_codec.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

void Trace::line(std::string_view text) {
    if (quiet_)
        return;
    pending_.append(text);
    pending_.push_back('\n');
}

void Trace::essential(std::string_view text) {
    pending_.append(text);
    pending_.push_back('\n');
    flush();
}

void Trace::flush() {
    std::string_view rest = pending_;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break; // nobody reads the trace any more; the emulator carries on without it
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // Drops an unwritten rest as well, so that the string cannot keep growing once output fails.
    pending_.clear();
}

std::string printable(std::string_view wireBytes) {
    std::string text;
    text.reserve(wireBytes.size());
    for (const char c : wireBytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            text.push_back(c);
        } else {
            // Four characters and the terminator: 0x0D becomes \x0D.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text.append(escaped);
        }
    }
    return cp1251ToUtf8(text);
}
