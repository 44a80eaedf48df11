"""The tests' side of stall_fs.py: mounts it, gives it its cues and reads what it reports."""

import os
import subprocess
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# fusepy is Debian's, installed for the system's Python only.
PYTHON = "/usr/bin/python3"


class MountFailed(Exception):
    pass


class StallMount:
    """BACKING's bytes as MOUNTPOINT/NAME, on a file system whose reads stall on cue."""

    def __init__(self, mountpoint, backing, name="English.big", delay_ms=0, log=None):
        self.mountpoint = mountpoint
        self.events = []  # (time.monotonic(), words)
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        os.makedirs(mountpoint, exist_ok=True)
        self.process = subprocess.Popen(
            [PYTHON, os.path.join(HERE, "stall_fs.py"), mountpoint, backing, "--name", name,
             "--delay-ms", str(delay_ms)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log or subprocess.DEVNULL,
            text=True, bufsize=1)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        try:
            words = self.wait_for(("mounted", "not mounted"), 30)
        except MountFailed:
            self.close()
            raise
        if words[0] != "mounted":
            self.close()
            raise MountFailed(f"the stalling file system did not mount on {mountpoint}")

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.events.append((time.monotonic(), line.strip()))
                self.changed.notify_all()
        with self.changed:
            self.events.append((time.monotonic(), "ended"))
            self.changed.notify_all()

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait_for(self, starts, timeout, after=0):
        """The first event (its words, and its time as .at) from event number AFTER on that
        starts with one of STARTS."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for at, line in self.events[after:]:
                    if line.startswith(starts) or line == "ended":
                        if line == "ended" and "ended" not in starts:
                            raise MountFailed("the stalling file system ended")
                        return Event(at, line)
                left = deadline - time.monotonic()
                if left <= 0:
                    # The lock is held here: lines() would wait for it for ever.
                    seen = [line for _, line in self.events]
                    raise MountFailed(f"no {starts} within {timeout:g} s: {seen}")
                self.changed.wait(left)

    def lines(self):
        with self.lock:
            return [line for _, line in self.events]

    def seen(self, start):
        """The time of the first event that starts with START, or None."""
        with self.lock:
            return next((at for at, line in self.events if line.startswith(start)), None)

    def close(self):
        """Ends every stall and unmounts; a read still waiting fails then."""
        if self.process.poll() is None:
            try:
                self.command("release")
                self.process.stdin.close()
            except (BrokenPipeError, ValueError):
                pass
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.terminate()
                self.process.wait(10)
        unmount(self.mountpoint)


class Event(list):
    def __init__(self, at, line):
        super().__init__(line.split())
        self.at = at


def unmount(mountpoint):
    """Lazily, so a program that still holds the file does not keep it mounted."""
    with open("/proc/mounts") as mounts:
        mounted = any(line.split()[1] == os.path.abspath(mountpoint) for line in mounts)
    if mounted:
        subprocess.run(["umount", "-l", mountpoint], capture_output=True)


def unmount_below(folder):
    """Every mount inside FOLDER, left by a run that was stopped."""
    folder = os.path.abspath(folder) + "/"
    with open("/proc/mounts") as mounts:
        points = [line.split()[1] for line in mounts if line.split()[1].startswith(folder)]
    for point in sorted(points, reverse=True):
        subprocess.run(["umount", "-l", point], capture_output=True)
