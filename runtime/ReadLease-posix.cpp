#include "ReadLease-posix.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>

// A break is told by a signal to the lease's owner, and taking a lease makes the caller its owner
// whatever F_SETOWN said before. The signal is SIGIO unless F_SETSIG names another, and SIGIO ends
// a process that has no handler for it. So the signal is SIGURG, which is ignored unless someone
// handles it, until the owner is taken away, after which no signal is sent at all: the break is
// asked for between reads instead.
int TakeReadLease(int AFd) {
  if (::fcntl(AFd, F_SETSIG, SIGURG) != 0) return errno;
  if (::fcntl(AFd, F_SETLEASE, F_RDLCK) != 0) return errno;
  // Should it fail, SIGURG is what a break sends, which does nothing by default.
  ::fcntl(AFd, F_SETOWN, 0);
  return 0;
}

bool ReadLeaseHeld(int AFd) { return ::fcntl(AFd, F_GETLEASE) == F_RDLCK; }

void LetGoOfReadLease(int AFd) { ::fcntl(AFd, F_SETLEASE, F_UNLCK); }
