// A read lease on Linux: while it is held no one can open the file for writing or cut it short,
// as Windows' sharing shuts writers out. A writer that tries breaks it and waits until it is let
// go (or until the system's lease-break time, 45 seconds, has passed).
#pragma once

// Takes a read lease on AFd, open read-only. 0 when it is held; else the system's error: EAGAIN
// when the file is open for writing somewhere (a writable shared mapping included), so writers
// cannot be shut out; anything else when leases cannot be had here (EACCES: a file of another
// owner, without CAP_LEASE; EINVAL: a file system without leases, such as NFS, FUSE or procfs).
int TakeReadLease(int AFd);
// False once a writer has broken the lease (by an open for writing or a truncation).
bool ReadLeaseHeld(int AFd);
// Lets the lease go, so that a writer waiting for it goes on at once.
void LetGoOfReadLease(int AFd);
