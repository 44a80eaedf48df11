#!/usr/bin/python3
"""A file system of one file whose reads stall, slow down or fail on cue: a disk that has spun
down, a network share that pauses, a virus scanner that holds a read.

Usage: stall_fs.py MOUNTPOINT BACKING_FILE [--name NAME] [--delay-ms N] [--cache]

MOUNTPOINT shows the one file NAME (English.big), read-only, with the bytes of BACKING_FILE. Each
read reaches this program (direct_io: no page cache, no read-ahead of the kernel's), unless
--cache is given, and so does each look-up of the file's status (nothing of it is cached).
--delay-ms makes every read take that long, as a slow disk does.

Commands, one a line on standard input:
  stall-past OFFSET SECONDS [firm]  the first read that reaches past OFFSET stalls for SECONDS
  stall-next SECONDS [firm]         the next read stalls for SECONDS
  stall-status SECONDS [firm]       the next look-up of the file's status stalls for SECONDS
  stall-open SECONDS [firm]         the next open of the file stalls for SECONDS
  eagain-past OFFSET                every read that reaches past OFFSET fails with EAGAIN
  release                           every stall ends now
A stall gives way when the kernel interrupts it (the process that waits ends, or a signal reaches
it), as a network share's does; a firm one does not, as a disk waking up holds even a dying
process until it answers.
Events, one a line on standard output: "mounted", then "stalled OFFSET SIZE" when a read begins
to stall, "resumed OFFSET SIZE" when it goes on, "interrupted OFFSET SIZE" when it gives way to
the kernel's interrupt, "eagain OFFSET SIZE" for a failed read; "stalled status", "stalled open"
and so on for the status and the open. The file system is unmounted when standard input ends.

Under Wine, Wine itself reads the file's first 23 bytes a few times when the launcher opens it:
"stall-past 23" stalls the launcher's own first read.
"""

import ctypes
import errno
import os
import stat
import sys
import threading
import time

# Debian's python3-fusepy, for /usr/bin/python3.
import fusepy
from fusepy import FUSE, FuseOSError, Operations

# Whether the kernel has asked to interrupt the request this thread serves: the process that
# made it is ending (or a signal reached it). Only the thread serving the request can ask.
fuse_interrupted = fusepy._libfuse.fuse_interrupted
fuse_interrupted.restype = ctypes.c_int


class StallFs(Operations):
    def __init__(self, backing, name, delay):
        self.backing = os.open(backing, os.O_RDONLY)
        self.size = os.fstat(self.backing).st_size
        self.name = "/" + name
        self.delay = delay
        self.guard = threading.Lock()
        self.stall_past = None  # (offset, seconds, firm), once
        self.stall_next = None  # (seconds, firm), once
        self.stall_status = None  # (seconds, firm), once
        self.stall_open = None  # (seconds, firm), once
        self.eagain_past = None
        self.released = threading.Event()
        self.started = time.time()

    # Commands ------------------------------------------------------------------------------

    def command(self, line):
        words = line.split()
        if not words:
            return
        with self.guard:
            if words[0] == "stall-past":
                self.stall_past = (int(words[1]), float(words[2]), words[3:] == ["firm"])
            elif words[0] in ("stall-next", "stall-status", "stall-open"):
                setattr(self, words[0].replace("-", "_"), (float(words[1]), words[2:] == ["firm"]))
            elif words[0] == "eagain-past":
                self.eagain_past = int(words[1])
            elif words[0] == "release":
                self.stall_past = self.stall_next = self.stall_status = self.stall_open = None
                self.released.set()
                self.released = threading.Event()
            else:
                say(f"unknown command {line.strip()!r}")

    # The file system -----------------------------------------------------------------------

    def take(self, name):
        """The stall named NAME, once, and the release that ends it early."""
        with self.guard:
            stall = getattr(self, name)
            setattr(self, name, None)
            return stall, self.released

    def stall(self, what, stall, released):
        """STALL (seconds, firm) for WHAT; a stall that is not firm gives way to an interrupt."""
        seconds, firm = stall
        say(f"stalled {what}")
        deadline = time.monotonic() + seconds
        while not released.wait(0.05) and time.monotonic() < deadline:
            if not firm and fuse_interrupted():
                say(f"interrupted {what}")
                raise FuseOSError(errno.EINTR)
        say(f"resumed {what}")

    def getattr(self, path, fh=None):
        if path == self.name and fh is None:
            stall, released = self.take("stall_status")
            if stall is not None:
                self.stall("status", stall, released)
        now = self.started
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o555, "st_nlink": 2, "st_size": 0,
                    "st_atime": now, "st_mtime": now, "st_ctime": now}
        if path == self.name:
            return {"st_mode": stat.S_IFREG | 0o444, "st_nlink": 1, "st_size": self.size,
                    "st_atime": now, "st_mtime": now, "st_ctime": now}
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", self.name[1:]]

    def open(self, path, flags):
        if path != self.name:
            raise FuseOSError(errno.ENOENT)
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        stall, released = self.take("stall_open")
        if stall is not None:
            self.stall("open", stall, released)
        return 0

    def statfs(self, path):
        return {"f_bsize": 4096, "f_frsize": 4096, "f_blocks": self.size // 4096 + 1,
                "f_bfree": 0, "f_bavail": 0, "f_files": 1, "f_ffree": 0, "f_namemax": 255}

    def read(self, path, size, offset, fh):
        end = offset + size
        with self.guard:
            stall = None
            if self.stall_next is not None:
                stall, self.stall_next = self.stall_next, None
            elif self.stall_past is not None and end > self.stall_past[0]:
                stall, self.stall_past = self.stall_past[1:], None
            eagain = self.eagain_past is not None and end > self.eagain_past
            released = self.released
        if eagain:
            say(f"eagain {offset} {size}")
            raise FuseOSError(errno.EAGAIN)
        if stall is not None:
            self.stall(f"{offset} {size}", stall, released)
        if self.delay:
            time.sleep(self.delay)
        return os.pread(self.backing, size, offset)


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main():
    arguments = sys.argv[1:]
    options = {"--name": "English.big", "--delay-ms": "0"}
    cache = "--cache" in arguments
    arguments = [a for a in arguments if a != "--cache"]
    positional = []
    given = iter(arguments)
    for argument in given:
        if argument in options:
            options[argument] = next(given)
        else:
            positional.append(argument)
    if len(positional) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    mountpoint, backing = positional
    fs = StallFs(backing, options["--name"], float(options["--delay-ms"]) / 1000)

    def commands():
        for line in sys.stdin:
            fs.command(line)
        # Standard input ended: whoever started us is done.
        os.system(f"fusermount3 -u -z '{mountpoint}' 2>/dev/null || umount -l '{mountpoint}'")

    threading.Thread(target=commands, daemon=True).start()

    def announce():
        # Mounted once the file can be seen through the mount point.
        path = os.path.join(mountpoint, options["--name"])
        for _ in range(1000):
            if os.path.exists(path):
                say("mounted")
                return
            time.sleep(0.01)
        say("not mounted")

    threading.Thread(target=announce, daemon=True).start()
    # Every look-up of the status reaches us, so that one can stall.
    extra = {"attr_timeout": 0, "entry_timeout": 0, "negative_timeout": 0}
    if not cache:
        extra["direct_io"] = True
    FUSE(fs, mountpoint, foreground=True, ro=True, nothreads=False, **extra)
    return 0


if __name__ == "__main__":
    sys.exit(main())
