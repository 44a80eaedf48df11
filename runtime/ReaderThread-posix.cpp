#include <csignal>
#include <pthread.h>

#include "ReaderThread.h"

std::thread StartReaderThread(std::function<void()> ABody) {
  // A new thread starts with its maker's signal mask: every signal blocked while it is made, and
  // the maker's own mask back at once.
  sigset_t all{};
  sigset_t former{};
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &former);
  struct TRestore {
    sigset_t& Mask;
    ~TRestore() { pthread_sigmask(SIG_SETMASK, &Mask, nullptr); }
  } restore{former};
  return std::thread(std::move(ABody));
}
