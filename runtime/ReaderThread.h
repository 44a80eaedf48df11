// A thread that only reads files for another: signals are left to the threads that handle them.
#pragma once

#include <functional>
#include <thread>

// Raises std::system_error when no thread can be started. On Linux the thread takes no signal:
// Ctrl-C reaches the thread that handles it, and a read waiting on a slow file system is never
// cut short by a signal meant for someone else.
std::thread StartReaderThread(std::function<void()> ABody);
