#pragma once
// The program's few calls of the operating system besides its sockets, defined beside the socket
// layer's platform code (tcp_socket_posix.cpp, tcp_socket_win.cpp), the one place that calls the
// system.

// Puts the calling thread, and only it, one step below normal priority (threads start at normal),
// so that the window's thread stays ahead of the reader.
void LowerThreadPriorityOneStep();

// Whether standard error is a terminal rather than a file or a pipe.
bool StandardErrorIsTerminal();
