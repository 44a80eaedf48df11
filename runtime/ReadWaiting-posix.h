// One read of a descriptor on Linux, for a file and a pipe alike.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Reads what is there, waiting for it: a descriptor left non-blocking by whoever made it is
// waited on rather than taken for the end, and a signal does not end the read. Returns -1 with
// errno set on a read error.
ssize_t ReadWaiting(int AFd, void* ABuffer, std::size_t ACount);
