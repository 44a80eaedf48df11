// One read of a descriptor on Linux, for a file and a pipe alike.
#pragma once

#include <atomic>
#include <cstddef>
#include <sys/types.h>

// Reads what is there. A pipe, a terminal or a socket left non-blocking by whoever made it is
// waited on rather than taken for the end; a file on disk, which has nothing to wait for, gives
// its EAGAIN as a read error. A signal does not end the read. Returns -1 with errno set on a read
// error, and with ECANCELED once ACancel (if given) is set while it waits: it is looked at every
// few tens of milliseconds of a wait.
ssize_t ReadWaiting(int AFd, void* ABuffer, std::size_t ACount,
                    const std::atomic<bool>* ACancel = nullptr);
