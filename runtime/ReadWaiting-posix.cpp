#include "ReadWaiting-posix.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

ssize_t ReadWaiting(int AFd, void* ABuffer, std::size_t ACount) {
  for (;;) {
    const ssize_t delivered = ::read(AFd, ABuffer, ACount);
    if (delivered >= 0) return delivered;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    pollfd ready{AFd, POLLIN, 0};
    ::poll(&ready, 1, -1);
  }
}
