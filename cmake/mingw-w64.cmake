# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, for std::thread). Only the socket layer and its test build this way
# (-DKATREL_SOCKET_TESTS_ONLY=ON); they run under Wine. Without that option
# configuring stops at Qt: there is no Qt for Windows here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Never this machine's Linux Qt for a Windows program.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The C++ runtime and the thread library go into the executable: no DLLs to
# carry along.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
