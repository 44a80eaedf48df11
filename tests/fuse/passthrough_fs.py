#!/usr/bin/python3
"""A folder served as a file system, as a network file system's client sees its server's files:
the files' bytes and times are the server's (the backing folder's), and the server's own writers
change them behind the client's back. Reads stall on cue, so that a change lands mid-read.

Usage: passthrough_fs.py MOUNTPOINT BACKING_FOLDER

Mounted for every user (allow_other, with the backing files' owners and modes), every read and
write going to this program (direct_io: no page cache of the kernel's).

Commands, one a line on standard input:
  times fine|seconds         the times the files show: the backing files' own (nanoseconds), or
                             as a server that keeps whole seconds and no status change time
                             shows them (SFTP: the modification time, in seconds, for both)
  stall-past OFFSET          the first read that reaches past OFFSET stalls until released
  replace NAME SOURCE        the server writes SOURCE's bytes over the backing file NAME, in place
  replace-in-tick NAME SOURCE  the same, within the tick of the file's last change: its times
                             stay what they were, as a coarse clock leaves them
  release                    every stall ends now
Events, one a line on standard output: "mounted"; "read OFFSET SIZE" as each read begins;
"stalled OFFSET SIZE" when a read begins to stall; "interrupted OFFSET SIZE" when the kernel
interrupts a stalled read (its process ends); "replaced NAME" once a replace is done. The file
system is unmounted when standard input ends.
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

fuse_interrupted = fusepy._libfuse.fuse_interrupted
fuse_interrupted.restype = ctypes.c_int

SAY = threading.Lock()


def say(line):
    with SAY:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class PassthroughFs(Operations):
    def __init__(self, backing):
        self.backing = backing
        self.guard = threading.Lock()
        self.seconds = False
        self.stall_past = None
        self.released = threading.Event()

    def command(self, line):
        words = line.split()
        if not words:
            return
        if words[0] == "times":
            self.seconds = words[1] == "seconds"
        elif words[0] == "stall-past":
            with self.guard:
                self.stall_past = int(words[1])
        elif words[0] in ("replace", "replace-in-tick"):
            path = self.path("/" + words[1])
            before = os.stat(path)
            with open(words[2], "rb") as source:
                data = source.read()
            fd = os.open(path, os.O_WRONLY)
            try:
                os.pwrite(fd, data, 0)
            finally:
                os.close(fd)
            if words[0] == "replace-in-tick":
                os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
            say(f"replaced {words[1]}")
        elif words[0] == "release":
            with self.guard:
                self.stall_past = None
                self.released.set()
                self.released = threading.Event()
        else:
            say(f"unknown command {line.strip()!r}")

    def path(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def getattr(self, path, fh=None):
        status = os.lstat(self.path(path))
        attributes = {key: getattr(status, key) for key in (
            "st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime",
            "st_ctime")}
        if self.seconds:
            whole = float(int(status.st_mtime))
            attributes.update(st_atime=whole, st_mtime=whole, st_ctime=whole)
        else:
            # fusepy takes float seconds, which cannot hold nanoseconds: the times the
            # client sees are the backing file's, to the microsecond.
            attributes.update(st_atime=status.st_atime_ns / 1e9,
                              st_mtime=status.st_mtime_ns / 1e9, st_ctime=status.st_ctime_ns / 1e9)
        return attributes

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.path(path))

    def open(self, path, flags):
        return os.open(self.path(path), flags & ~(os.O_CREAT | os.O_EXCL))

    def read(self, path, size, offset, fh):
        with self.guard:
            stall = self.stall_past is not None and offset + size > self.stall_past
            if stall:
                self.stall_past = None
            released = self.released
        say(f"read {offset} {size}")
        if stall:
            say(f"stalled {offset} {size}")
            while not released.wait(0.05):
                if fuse_interrupted():
                    say(f"interrupted {offset} {size}")
                    raise FuseOSError(errno.EINTR)
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        if fh is None:
            os.truncate(self.path(path), length)
        else:
            os.ftruncate(fh, length)

    def release(self, path, fh):
        os.close(fh)

    def statfs(self, path):
        status = os.statvfs(self.path(path))
        return {key: getattr(status, key) for key in (
            "f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail", "f_files", "f_ffree",
            "f_namemax")}


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    mountpoint, backing = sys.argv[1:3]
    fs = PassthroughFs(os.path.abspath(backing))

    def commands():
        for line in sys.stdin:
            fs.command(line)
        os.system(f"fusermount3 -u -z '{mountpoint}' 2>/dev/null || umount -l '{mountpoint}'")

    threading.Thread(target=commands, daemon=True).start()

    def announce():
        for _ in range(1000):
            if os.path.ismount(mountpoint):
                say("mounted")
                return
            time.sleep(0.01)
        say("not mounted")

    threading.Thread(target=announce, daemon=True).start()
    FUSE(fs, mountpoint, foreground=True, nothreads=False, allow_other=True,
         default_permissions=True, direct_io=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
