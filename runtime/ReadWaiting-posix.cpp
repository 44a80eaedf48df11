#include "ReadWaiting-posix.h"

#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a wait goes before it looks at its cancel.
constexpr int CancelSliceMs = 50;

// Only these ever become ready later: poll calls a file on disk ready at once, whatever its read
// gives, so waiting on one would only read it again and again.
bool CanWaitOn(int AFd) {
  struct stat status {};
  if (::fstat(AFd, &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode);
}

bool Cancelled(const std::atomic<bool>* ACancel) { return ACancel && ACancel->load(); }

} // namespace

ssize_t ReadWaiting(int AFd, void* ABuffer, std::size_t ACount, const std::atomic<bool>* ACancel) {
  for (;;) {
    if (Cancelled(ACancel)) {
      errno = ECANCELED;
      return -1;
    }
    const ssize_t delivered = ::read(AFd, ABuffer, ACount);
    if (delivered >= 0) return delivered;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (!CanWaitOn(AFd)) {
      errno = EAGAIN;
      return -1;
    }
    pollfd ready{AFd, POLLIN, 0};
    // A signal ends the wait too; the read after it tells whether anything came.
    ::poll(&ready, 1, ACancel ? CancelSliceMs : -1);
  }
}
