#!/usr/bin/python3
"""Writers that a read lease cannot see, against the archive being read by archive-digest and by
the launcher: the archive is served by a file system of the tests (passthrough_fs.py), as a
network file system's client sees its server's files, and changed by the server's own writer, or
cut short by an O_RDONLY|O_TRUNC open, which breaks no lease. Never a digest of mixed bytes with
exit 0: a change mid-read ends with "It changed while being read" and 1; a change within the tick
of the file's last change (its times left as they were) lands while the reader waits for that tick
to pass, before its first read, so the digest is the new version's, every byte read after the
change. Then standard input: archive-digest killed mid-read leaves no lease on the open file it
was given, so a writer gets in at once.

Usage: changed_read_posix_test.py LAUNCHER ARCHIVE-DIGEST
"""

import hashlib
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# fusepy is Debian's, installed for the system's Python only.
PYTHON = "/usr/bin/python3"
SIZE = 4 * 1024 * 1024 + 5
STALL_AT = 1024 * 1024
OLD = bytes((i * 37 + 11) % 256 for i in range(251)) * (SIZE // 251 + 1)
NEW = bytes((i * 59 + 3) % 256 for i in range(241)) * (SIZE // 241 + 1)
OLD, NEW = OLD[:SIZE], NEW[:SIZE]
CHANGED = "It changed while being read"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Server:
    """BACKING's files at MOUNTPOINT, with the server's events as they come."""

    def __init__(self, mountpoint, backing):
        self.mountpoint = mountpoint
        self.events = []
        self.changed = threading.Condition()
        self.process = subprocess.Popen(
            [PYTHON, os.path.join(HERE, "passthrough_fs.py"), mountpoint, backing],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()
        if self.wait_for("mounted", 30, 0) is None:
            self.close()
            raise Failure(f"the file system did not mount on {mountpoint} (fuse3 and "
                          "python3-fusepy: scripts/install-deps.sh)")

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.events.append(line.strip())
                self.changed.notify_all()
        with self.changed:
            self.events.append("ended")
            self.changed.notify_all()

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait_for(self, start, timeout, after):
        """The first event from number AFTER on that starts with START, or None."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for line in self.events[after:]:
                    if line.startswith(start):
                        return line
                    if line == "ended":
                        raise Failure(f"the file system ended: {self.events}")
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)

    def since(self, after):
        with self.changed:
            return list(self.events[after:])

    def close(self):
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
        subprocess.run(["umount", "-l", self.mountpoint], capture_output=True)


def digest_line(data):
    return hashlib.md5(data).hexdigest().upper() + "  Data/English.big\n"


# Who reads: as the file's owner (root), which takes a read lease, or as another user without
# one. Per program: its command in the game folder.
READERS = (
    ("archive-digest", lambda bins: [os.path.join(bins, "archive-digest"), "Data/English.big"]),
    ("launcher", lambda bins: [os.path.join(bins, "zorx-czech")]),
)


def as_nobody():
    user = pwd.getpwnam("nobody")
    return ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups"]


def mid_read(server, work, after):
    """The read past STALL_AT stalls: the writer comes then."""
    check(server.wait_for("stalled", 30, after) is not None, "the read never reached the stall")


def within_the_tick(server, work, after):
    """Within the tick of the file's last change, a moment after the reader started: a reader
    that reads at once is stalled by then."""
    server.wait_for("stalled", 0.5, after)


def server_replaces(server, work, after, in_tick=False):
    new = os.path.join(work, "new.bin")
    server.command(f"{'replace-in-tick' if in_tick else 'replace'} English.big {new}")
    check(server.wait_for("replaced", 10, after) is not None, "the server did not write")


def cut_short(server, work, after):
    path = os.path.join(work, "game", "Data", "English.big")
    os.close(os.open(path, os.O_RDONLY | os.O_TRUNC))


# Each writer: its name, who reads, the times the server keeps, when the writer comes, what it
# does, and the outcome: "changed" (the failure, exit 1) or "new" (the new version's digest,
# exit 0, every byte read after the change).
WRITERS = (
    ("a server's write mid-read, leased", "owner", "fine", mid_read, server_replaces, "changed"),
    ("a server's write mid-read, its time put back, leased", "owner", "fine", mid_read,
     lambda *a: server_replaces(*a, in_tick=True), "changed"),
    ("a server's write within the last tick, not leased", "nobody", "seconds", within_the_tick,
     lambda *a: server_replaces(*a, in_tick=True), "new"),
    ("a server's write within the last tick, leased", "owner", "seconds", within_the_tick,
     lambda *a: server_replaces(*a, in_tick=True), "new"),
    ("an O_RDONLY|O_TRUNC open mid-read, leased", "owner", "fine", mid_read, cut_short, "changed"),
)


def run_writer(server, work, bins, writer, reader):
    name, user, times, when, change, outcome = writer
    reader_name, command = reader
    what = f"{name}, {reader_name}"
    game = os.path.join(work, "game")
    with open(os.path.join(work, "server", "English.big"), "wb") as archive:
        archive.write(OLD)
    server.command(f"times {times}")
    server.command(f"stall-past {STALL_AT}")
    after = len(server.since(0))
    started = time.monotonic()
    prefix = as_nobody() if user == "nobody" else []
    process = subprocess.Popen(prefix + command(bins), cwd=game, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               start_new_session=True)
    try:
        when(server, work, after)
        change(server, work, after)
    finally:
        server.command("release")
    out, err = process.communicate(timeout=60)
    took = time.monotonic() - started
    events = server.since(after)
    if outcome == "changed":
        check(process.returncode == 1 and CHANGED in err and out == "",
              f"{what}: exit code {process.returncode}, output {out!r}, errors {err!r}")
    else:
        check(process.returncode == 0 and err == "",
              f"{what}: exit code {process.returncode}, errors {err!r}")
        if reader_name == "archive-digest":
            check(out == digest_line(NEW), f"{what}: {out!r}, not the new version's digest "
                  f"{digest_line(NEW)!r} (the old one: {digest_line(OLD)!r})")
        replaced = next(i for i, line in enumerate(events) if line.startswith("replaced"))
        early = [line for line in events[:replaced] if line.startswith("read ")]
        check(not early, f"{what}: read before the change: {early}")
    check(not os.path.exists(os.path.join(game, "started")), f"{what}: the game was started")
    print(f"{what}: exit code {process.returncode} in {took:.2f} s, "
          f"{(err.strip() or out.strip())[-60:]!r}")


def case_writers(server, work, bins):
    failed = []
    for writer in WRITERS:
        if writer[1] == "nobody" and os.getuid() != 0:
            failed.append(f"{writer[0]}: only root can read as another user")
            continue
        for reader in READERS:
            try:
                run_writer(server, work, bins, writer, reader)
            except Failure as failure:
                failed.append(str(failure))
    if failed:
        raise Failure("\n  ".join(failed))


def case_standard_input_killed(server, work, bins):
    """archive-digest - <&3, killed by SIGTERM mid-read: the open file stays the caller's, with
    no lease on it, so a writer opens the file at once."""
    path = os.path.join(work, "game", "Data", "English.big")
    with open(os.path.join(work, "server", "English.big"), "wb") as archive:
        archive.write(OLD)
    server.command("times fine")
    server.command(f"stall-past {STALL_AT}")
    after = len(server.since(0))
    shared = os.open(path, os.O_RDONLY)
    try:
        process = subprocess.Popen([os.path.join(bins, "archive-digest"), "-"], stdin=shared,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            check(server.wait_for("stalled", 30, after) is not None,
                  "standard input: the read never reached the stall")
            process.send_signal(signal.SIGTERM)
            check(process.wait(30) == -signal.SIGTERM,
                  f"standard input: exit code {process.returncode} after SIGTERM")
        finally:
            server.command("release")
            if process.poll() is None:
                process.kill()
                process.wait()
        try:
            os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
        except BlockingIOError:
            raise Failure("standard input: the killed digest left its lease on the open file; "
                          "a writer would wait for the lease-break time") from None
        print("standard input: a writer opened the file at once after the digest was killed")
    finally:
        os.close(shared)


def main():
    launcher, digest = (os.path.abspath(argument) for argument in sys.argv[1:3])
    # Under /tmp, with the programs copied there: another user must reach all of it.
    work = tempfile.mkdtemp(prefix="zorx-changed-read.", dir="/tmp")
    server = None
    failed = False
    try:
        os.chmod(work, 0o755)
        bins = os.path.join(work, "bin")
        os.makedirs(bins)
        for program in (launcher, digest):
            shutil.copy(program, bins)
        os.makedirs(os.path.join(work, "server"))
        os.makedirs(os.path.join(work, "game", "Data"))
        with open(os.path.join(work, "game", "ZORX.exe"), "w") as script:
            script.write("#!/bin/sh\ntouch started\n")
        os.chmod(os.path.join(work, "game", "ZORX.exe"), 0o755)
        with open(os.path.join(work, "new.bin"), "wb") as new:
            new.write(NEW)
        server = Server(os.path.join(work, "game", "Data"), os.path.join(work, "server"))
        for case in (case_writers, case_standard_input_killed):
            try:
                case(server, work, bins)
                print(f"passed {case.__name__}")
            except (Failure, subprocess.TimeoutExpired) as failure:
                print(f"FAILED {case.__name__}: {failure}", file=sys.stderr)
                failed = True
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        failed = True
    finally:
        if server:
            server.close()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
