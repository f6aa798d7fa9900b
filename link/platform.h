#pragma once
// The program's few calls of the operating system besides its sockets, defined beside the socket
// layer's platform code (tcp_socket_posix.cpp, tcp_socket_win.cpp), the one place that calls the
// system.
#include <string_view>

// Puts the calling thread, and only it, one step below normal priority (threads start at normal),
// so that the window's thread stays ahead of the reader.
void LowerThreadPriorityOneStep();

// Whether standard error is a terminal rather than a file or a pipe.
bool StandardErrorIsTerminal();

enum class StandardStream { Output, Error };

// Writes `text` to a Windows console with the console's wide-character call, which shows
// Cyrillic whatever the console's code page (866 on a Russian system), and says so; writes
// nothing and says no when the stream is a file or a pipe, and on systems whose terminals take
// UTF-8 bytes.
bool WriteToConsole(StandardStream stream, std::u16string_view text);
