#!/usr/bin/python3
"""The game outlives its launcher: the Linux launcher as the leader of its terminal's session (a
terminal opened just for it, as `xterm -e` or a desktop entry with Terminal=true opens one), the
archive matching. The terminal's session ends with the launcher, and sends what is left in it a
hang-up; the game, started in a session of its own, goes on and records itself seconds later.

Usage: game_outlives_launcher_test.py LAUNCHER WORK-DIR
(LAUNCHER is pinned to the digest of ARCHIVE.)
"""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from progress_line_test import Failure, Terminal, check  # noqa: E402

ARCHIVE = bytes(16)
# How long the game lives on after its start before it records itself again.
LATER = 3


def main():
    launcher, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    folder = os.path.join(work, "game")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(folder, "Data"))
    with open(os.path.join(folder, "Data", "English.big"), "wb") as archive:
        archive.write(ARCHIVE)
    record = os.path.join(folder, "record")
    game = os.path.join(folder, "ZORX.exe")
    with open(game, "w") as script:
        script.write("#!/bin/sh\n"
                     "trap 'echo hangup >>record; exit 129' HUP\n"
                     "echo started >>record\n"
                     f"sleep {LATER} & wait\n"
                     "echo later >>record\n")
    os.chmod(game, 0o755)

    def events():
        try:
            with open(record) as lines:
                return lines.read().split()
        except FileNotFoundError:
            return []
    try:
        # pty.fork makes the launcher its terminal's session leader.
        terminal = Terminal(launcher, folder)
        check(terminal.wait(60) == 0, "exit code")
        ended = time.monotonic()
        check(events()[:1] == ["started"] or not events(),
              f"the game's record at the launcher's end: {events()}")
        deadline = ended + LATER + 30
        while "later" not in events() and "hangup" not in events() and time.monotonic() < deadline:
            time.sleep(0.1)
        check(events() == ["started", "later"],
              f"the game's record: {events()}, expected it started and still there {LATER} s on")
        print(f"passed: the game recorded itself {time.monotonic() - ended:.1f} s after the "
              f"launcher ended")
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
