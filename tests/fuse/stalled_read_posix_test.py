#!/usr/bin/python3
"""A read that stalls or gives EAGAIN, on Linux, with the archive on a file system that does so on
cue (stall_fs.py): the launcher on a pseudo-terminal shows its line while its first read is
stalled, and Ctrl-C ends it before the stall is over, nothing asked and nothing started; EAGAIN
from the file (a file on disk, never waited on) ends archive-digest with one error line and the
launcher with its failure report, both with 1, neither looping.

Usage: stalled_read_posix_test.py LAUNCHER ARCHIVE-DIGEST WORK-DIR
"""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
import progress_line_test as terminal_test  # noqa: E402
import stall_mount  # noqa: E402

check = terminal_test.check
Failure = terminal_test.Failure
STALL_SECONDS = 30
# The archive the launcher is not pinned to: its check would ask, were it not cancelled.
PATTERN = bytes((i * 37 + 11) % 256 for i in range(251))
SIZE = 3 * 1024 * 1024 + 5
AGAIN = "Resource temporarily unavailable"


def game_folder(work, name):
    """A game folder whose Data is the stalling file system; the game's stand-in leaves a mark
    when started."""
    folder = os.path.join(work, name)
    stall_mount.unmount_below(folder)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    backing = os.path.join(folder, "backing.big")
    with open(backing, "wb") as archive:
        archive.write((PATTERN * (SIZE // len(PATTERN) + 1))[:SIZE])
    game = os.path.join(folder, "ZORX.exe")
    with open(game, "w") as script:
        script.write("#!/bin/sh\ntouch started\n")
    os.chmod(game, 0o755)
    try:
        mount = stall_mount.StallMount(os.path.join(folder, "Data"), backing)
    except stall_mount.MountFailed as failure:
        raise Failure(f"{failure} (fuse3 and python3-fusepy: scripts/install-deps.sh)") from None
    return folder, mount


def case_ctrl_c_during_a_stalled_first_read(launcher, digest, work):
    folder, mount = game_folder(work, "stalled")
    try:
        mount.command(f"stall-past 0 {STALL_SECONDS}")
        terminal = terminal_test.Terminal(launcher, folder)
        stalled = mount.wait_for(("stalled",), 30)
        terminal.read_until(lambda out: terminal_test.LINE.search(out), STALL_SECONDS)
        shown = time.monotonic()
        check(mount.seen("resumed") is None, "the line showed only once the stall was over")
        pressed = time.monotonic()
        terminal.type(b"\x03")
        check(terminal.wait(STALL_SECONDS) == 0, "exit code after Ctrl-C")
        ended = time.monotonic()
        check(mount.seen("resumed") is None, "the launcher ended only once the read returned")
        check(terminal_test.QUESTION not in terminal.output, "the question was asked after Ctrl-C")
        check(not terminal_test.started(folder), "the game was started after Ctrl-C")
        print(f"stalled first read: the line {shown - stalled.at:.2f} s into the stall, the end "
              f"{ended - pressed:.2f} s after Ctrl-C, "
              f"{stalled.at + STALL_SECONDS - ended:.1f} s before the stall's end")
    finally:
        mount.close()


# EAGAIN from the archive, a file on disk: each program reports it once and ends with 1. Per
# program: its command in the game folder, and whether its standard error is that report.
EAGAIN_READERS = (
    ("archive-digest", lambda launcher, digest: [digest, os.path.join("Data", "English.big")],
     lambda err: len(err.splitlines()) == 1),
    ("launcher", lambda launcher, digest: [launcher],
     lambda err: err.startswith("Exception EReadError in module ")),
)


def case_eagain(launcher, digest, work):
    for name, command, reported in EAGAIN_READERS:
        folder, mount = game_folder(work, f"eagain-{name}")
        try:
            mount.command("eagain-past 0")
            result = subprocess.run(command(launcher, digest), cwd=folder, capture_output=True,
                                    text=True, timeout=60, stdin=subprocess.DEVNULL)
            check(result.returncode == 1, f"{name}: exit code {result.returncode}: "
                  f"{result.stderr!r}")
            check(reported(result.stderr) and AGAIN in result.stderr,
                  f"{name}: not one report naming EAGAIN: {result.stderr!r}")
            check(result.stdout == "", f"{name}: printed {result.stdout!r}")
            check(not terminal_test.started(folder), f"{name}: the game was started")
            print(f"EAGAIN, {name}: {result.stderr.strip()!r}")
        finally:
            mount.close()


def main():
    launcher, digest, work = (os.path.abspath(argument) for argument in sys.argv[1:4])
    os.makedirs(work, exist_ok=True)
    failed = False
    for case in (case_ctrl_c_during_a_stalled_first_read, case_eagain):
        try:
            case(launcher, digest, work)
            print(f"passed {case.__name__}")
        except (Failure, stall_mount.MountFailed, subprocess.TimeoutExpired) as failure:
            print(f"FAILED {case.__name__}: {failure}", file=sys.stderr)
            failed = True
    stall_mount.unmount_below(work)
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
