#!/usr/bin/python3
"""A read that stalls or gives EAGAIN, on Linux, with the archive on a file system that does so on
cue (stall_fs.py): the launcher on a pseudo-terminal shows its line while its first read, or before
it the archive's open or status, is stalled, and Ctrl-C ends it before the stall is over, nothing
asked and nothing started; a read that ignores interrupts holds the launcher's end, never the
folder for a launcher started meanwhile, after Ctrl-C or a signal that ends it; EAGAIN
from the file (a file on disk, never waited on) ends archive-digest with one error line and the
launcher with its failure report, both with 1, neither looping.

Usage: stalled_read_posix_test.py LAUNCHER ARCHIVE-DIGEST WORK-DIR
"""

import os
import re
import shutil
import signal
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


# Any line of the check's, with a figure or without (a size not yet known).
ANY_LINE = re.compile(rb"\rKontrola verze hry\xe2\x80\xa6")
# Before the first read: the stall's cue, and what it holds.
BEFORE_THE_FIRST_READ = (
    ("open", f"stall-open {STALL_SECONDS}"),
    ("status", f"stall-status {STALL_SECONDS}"),
)


def case_ctrl_c_before_the_first_read(launcher, digest, work):
    """The archive's open, then its status, held: the line shows half a second after the
    launcher's start, and Ctrl-C ends it with 0 before the stall is over."""
    for what, cue in BEFORE_THE_FIRST_READ:
        folder, mount = game_folder(work, f"before-{what}")
        try:
            mount.command(cue)
            began = time.monotonic()
            terminal = terminal_test.Terminal(launcher, folder)
            stalled = mount.wait_for(("stalled",), 30)
            check(stalled[1:] == [what], f"{what}: the first stall was {stalled}")
            terminal.read_until(lambda out: ANY_LINE.search(out), STALL_SECONDS)
            shown = time.monotonic()
            check(mount.seen("resumed") is None, f"{what}: the line showed only after the stall")
            pressed = time.monotonic()
            terminal.type(b"\x03")
            check(terminal.wait(STALL_SECONDS) == 0, f"{what}: exit code after Ctrl-C")
            ended = time.monotonic()
            check(mount.seen("resumed") is None, f"{what}: the launcher ended after the stall")
            check(terminal_test.QUESTION not in terminal.output, f"{what}: the question was asked")
            check(not terminal_test.started(folder), f"{what}: the game was started")
            print(f"{what} held: the line {shown - began:.2f} s after the start, the end "
                  f"{ended - pressed:.2f} s after Ctrl-C")
        finally:
            mount.close()


# A read that ignores the kernel's interrupt, held until the test lets it go (at the latest after
# this long): the launcher cannot end before it.
FIRM_SECONDS = 120


def case_ctrl_c_during_a_firm_stall(launcher, digest, work):
    """A read that does not give way: Ctrl-C erases the line at once, and the launcher ends
    with 0 once the read returns; a launcher started meanwhile in the folder runs its own check
    (its status held, its line shown) rather than pointing to the first."""
    folder, mount = game_folder(work, "firm")
    try:
        mount.command(f"stall-past 0 {FIRM_SECONDS} firm")
        first = terminal_test.Terminal(launcher, folder)
        stalled = mount.wait_for(("stalled",), 30)
        first.read_until(lambda out: ANY_LINE.search(out), STALL_SECONDS)
        pressed = time.monotonic()
        first.type(b"\x03")
        first.read_until(lambda out: out.endswith(terminal_test.ERASE), STALL_SECONDS)
        erased = time.monotonic()
        check(mount.seen("resumed") is None, "the line was erased only after the stall")
        mount.command(f"stall-status {STALL_SECONDS}")
        second = terminal_test.Terminal(launcher, folder)
        second.read_until(lambda out: ANY_LINE.search(out), STALL_SECONDS)
        check(mount.seen("resumed") is None, "the second launcher's line came after the stall")
        check("probíhá".encode() not in second.output,
              f"the second launcher pointed to the first: {second.output!r}")
        second.type(b"\x03")
        check(second.wait(STALL_SECONDS) == 0, "the second launcher's exit code after Ctrl-C")
        time.sleep(1)
        check(mount.seen("resumed") is None and os.waitpid(first.pid, os.WNOHANG)[0] == 0,
              "the first launcher ended while its read was held")
        mount.command("release")
        check(first.wait(30) == 0, "exit code after Ctrl-C")
        ended = time.monotonic()
        resumed = mount.seen("resumed")
        check(resumed is not None and ended >= resumed,
              "the first launcher ended before its stalled read returned")
        check(not terminal_test.started(folder), "a game was started after Ctrl-C")
        print(f"firm stall: the line erased {erased - pressed:.2f} s after Ctrl-C, the launcher "
              f"ended {ended - resumed:.2f} s after the read returned, "
              f"{resumed - stalled.at:.1f} s into the stall")
    finally:
        mount.close()


# Ends that are no cancel, during a read that ignores interrupts: the terminal closed, a stop.
ENDING_SIGNALS = (signal.SIGHUP, signal.SIGTERM)


def case_ended_by_a_signal_during_a_firm_stall(launcher, digest, work):
    """A launcher ended by a signal while a read that does not give way holds its process: the
    signal still ends it, and the folder is let go at once, so a launcher started meanwhile runs
    its own check rather than pointing to one with nothing on screen."""
    for ending in ENDING_SIGNALS:
        name = signal.Signals(ending).name
        folder, mount = game_folder(work, f"firm-{name}")
        try:
            mount.command(f"stall-past 0 {FIRM_SECONDS} firm")
            first = terminal_test.Terminal(launcher, folder)
            first.read_until(lambda out: ANY_LINE.search(out), STALL_SECONDS)
            os.kill(first.pid, ending)
            mount.command(f"stall-status {STALL_SECONDS}")
            second = terminal_test.Terminal(launcher, folder)
            second.read_until(lambda out: ANY_LINE.search(out) or b"\n" in out, STALL_SECONDS)
            check("probíhá".encode() not in second.output,
                  f"{name}: the second launcher pointed to the first: {second.output!r}")
            second.type(b"\x03")
            check(second.wait(STALL_SECONDS) == 0, f"{name}: the second launcher's exit code")
            check(mount.seen("resumed") is None, f"{name}: the read returned too early")
            mount.command("release")
            deadline = time.monotonic() + 30
            while not (status := os.waitpid(first.pid, os.WNOHANG))[0]:
                check(time.monotonic() < deadline, f"{name}: the first launcher lives on")
                time.sleep(0.05)
            status = status[1]
            check(os.WIFSIGNALED(status) and os.WTERMSIG(status) == ending,
                  f"{name}: the first launcher's end: status {status:#x}")
            check(not terminal_test.started(folder), f"{name}: a game was started")
            print(f"firm stall, {name}: the folder let go, the second launcher ran its check")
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
    for case in (case_ctrl_c_during_a_stalled_first_read, case_ctrl_c_before_the_first_read,
                 case_ctrl_c_during_a_firm_stall, case_ended_by_a_signal_during_a_firm_stall,
                 case_eagain):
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
