#include "ReaderThread.h"

// Windows delivers no signals to threads: Ctrl-C and the window's messages go elsewhere.
std::thread StartReaderThread(std::function<void()> ABody) { return std::thread(std::move(ABody)); }
