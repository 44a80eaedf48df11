// A read lease on Linux: while it is held no one on this machine can open the file for writing, as
// Windows' sharing shuts writers out. A writer that tries breaks it and waits until it is let go
// (or until the system's lease-break time, 45 seconds, has passed). It sees only opens made on
// this machine: a file server's own writers (NFS, CIFS, sshfs, any FUSE server) never break it,
// and neither does an open that cuts the file short without asking to write (O_RDONLY|O_TRUNC).
#pragma once

// Takes a read lease on AFd, open read-only. 0 when it is held; else the system's error: EAGAIN
// when the file is open for writing somewhere (a writable shared mapping included), so writers
// cannot be shut out; anything else when leases cannot be had here (EACCES: a file of another
// owner, without CAP_LEASE; EINVAL: a file system without leases, such as procfs).
int TakeReadLease(int AFd);
// False once a writer on this machine has broken the lease (by an open for writing or a
// truncate call).
bool ReadLeaseHeld(int AFd);
// Lets the lease go, so that a writer waiting for it goes on at once.
void LetGoOfReadLease(int AFd);
