#pragma once
// Puts the calling thread, and only it, one step below normal priority (threads start at normal),
// so that the window's thread stays ahead of the reader. Defined beside the socket layer's
// platform code (tcp_socket_posix.cpp, tcp_socket_win.cpp), the one place that calls the system.
void LowerThreadPriorityOneStep();
