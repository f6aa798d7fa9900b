#pragma once
// One name for a controller however a program was told its address: the
// lock of 192.168.0.106 is the lock of 192.168.000.106, and that of
// "localhost" the lock of 127.0.0.1.
#include "common/text.h"

#include <QString>

#include <chrono>

// How long a host name is looked up for before its name stands for it: the
// window asks on its own thread, and a name server that does not answer
// must not hold it up.
constexpr std::chrono::milliseconds NameLookupBound{500};

// The address and port as a file name's part: a dotted address normalised,
// a loopback name as 127.0.0.1, another name as the address it is resolved to
// once per run, and one that does not resolve in time as the name in lower
// case. Any thread.
QString ControllerKey(const Bytes& host, int32_t port);
