#!/usr/bin/python3
"""One Linux launcher per game folder, as a player at terminals meets it: a second launcher
started in the folder of one still running (at its check or at its question, or through a link
to that folder) starts nothing and asks nothing; it says so in one line on standard error and
ends with 0 at once. A launcher in another folder goes on as if alone, and so does the next start
in the same folder once the first has ended, though the game it started still runs.

Usage: one_launcher_test.py LAUNCHER WORK-DIR
"""

import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from progress_line_test import LINE, Failure, Terminal, check  # noqa: E402

ALREADY_RUNNING = "Kontrola verze hry v této složce už probíhá.\n".encode()
ASKED = b"[a = ano / N = ne]"
# Sparse: a check of a few seconds, long enough to start another launcher during it.
LONG = 4 << 30
# The second launcher ends at once; this bounds a busy machine.
AT_ONCE = 5


def game_folder(work, name, size=16):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "Data"))
    with open(os.path.join(folder, "Data", "English.big"), "wb") as archive:
        archive.truncate(size)
    # The game's stand-in notes each start and lingers like a game, still running when the
    # launcher that started it has ended.
    game = os.path.join(folder, "ZORX.exe")
    with open(game, "w") as script:
        script.write('#!/bin/sh\necho $$ >>starts\nexec sleep 60\n')
    os.chmod(game, 0o755)
    return folder


def starts(folder):
    """The process ids of the games started in the folder, once each has had time to note it."""
    time.sleep(0.5)
    try:
        with open(os.path.join(folder, "starts")) as record:
            return [int(line) for line in record if line.strip()]
    except FileNotFoundError:
        return []


def end_games(*folders):
    for folder in folders:
        for pid in starts(folder):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def second_launcher(launcher, cwd):
    """A launcher started beside a running one, without a terminal: what it printed and did."""
    began = time.monotonic()
    result = subprocess.run([launcher], cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                            start_new_session=True, timeout=120)
    return result, time.monotonic() - began


def check_gave_way(launcher, cwd, folder):
    result, took = second_launcher(launcher, cwd)
    check(result.returncode == 0, f"the second launcher's exit code {result.returncode}")
    check(result.stderr == ALREADY_RUNNING and result.stdout == b"",
          f"the second launcher printed {result.stdout[:200]!r} and {result.stderr[:200]!r}, "
          f"expected only {ALREADY_RUNNING!r} on standard error")
    check(took < AT_ONCE, f"the second launcher took {took:.1f} s, not ending at once")
    check(starts(folder) == [], "a game was started while the first launcher was still running")
    return took


def case_second_at_the_question(launcher, work):
    folder = game_folder(work, "question")
    first = Terminal(launcher, folder)
    first.read_until(lambda out: ASKED in out, 60)
    took = check_gave_way(launcher, folder, folder)
    # Through a link to the folder: the same folder.
    link = os.path.join(work, "link-to-question")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(folder, link)
    check_gave_way(launcher, link, folder)
    first.type(b"a\n")
    check(first.wait(30) == 0, "the first launcher's exit code")
    check(len(starts(folder)) == 1, f"the game was started {len(starts(folder))} times")
    end_games(folder)
    print(f"at the question: the second ended after {took:.2f} s")


def case_second_during_the_check(launcher, work):
    folder = game_folder(work, "check", LONG)
    first = Terminal(launcher, folder)
    first.read_until(lambda out: LINE.search(out), 60)
    took = check_gave_way(launcher, folder, folder)
    check(ASKED not in first.output, "the check ended before the second launcher did")
    first.read_until(lambda out: ASKED in out, 300)
    first.type(b"\n")
    check(first.wait(30) == 0, "the first launcher's exit code")
    check(starts(folder) == [], "the game was started after No")
    print(f"during the check: the second ended after {took:.2f} s")


def case_two_folders(launcher, work):
    one, two = game_folder(work, "one"), game_folder(work, "two")
    first = Terminal(launcher, one)
    first.read_until(lambda out: ASKED in out, 60)
    second = Terminal(launcher, two)
    second.read_until(lambda out: ASKED in out, 60)
    for terminal in (second, first):
        terminal.type(b"a\n")
        check(terminal.wait(30) == 0, "exit code")
    check(ALREADY_RUNNING not in first.output + second.output, "a launcher gave way")
    check(len(starts(one)) == 1 and len(starts(two)) == 1,
          f"games started: {len(starts(one))} in one folder, {len(starts(two))} in the other")
    end_games(one, two)


def case_after_the_first_has_ended(launcher, work):
    folder = game_folder(work, "after")
    first = Terminal(launcher, folder)
    first.read_until(lambda out: ASKED in out, 60)
    first.type(b"a\n")
    check(first.wait(30) == 0, "the first launcher's exit code")
    check(len(starts(folder)) == 1, "the first launcher did not start the game")
    # The game still runs; the folder is free all the same.
    next_one = Terminal(launcher, folder)
    next_one.read_until(lambda out: ASKED in out, 60)
    next_one.type(b"a\n")
    check(next_one.wait(30) == 0, "the next launcher's exit code")
    check(ALREADY_RUNNING not in next_one.output, "the next launcher gave way to the game")
    check(len(starts(folder)) == 2, f"the game was started {len(starts(folder))} times, not twice")
    end_games(folder)


def main():
    launcher, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    # The terminal hangs up as the launcher ends, which would end the game it has just started
    # before it can note its start: the launcher, and so the game, start with hang-ups ignored.
    wrapper = os.path.join(work, "launcher-without-hangups")
    with open(wrapper, "w") as script:
        script.write(f"#!/bin/sh\ntrap '' HUP\nexec '{launcher}'\n")
    os.chmod(wrapper, 0o755)
    launcher = wrapper
    failed = False
    for case in (case_second_at_the_question, case_second_during_the_check, case_two_folders,
                 case_after_the_first_has_ended):
        try:
            case(launcher, work)
            print(f"passed {case.__name__}")
        except Failure as failure:
            print(f"FAILED {case.__name__}: {failure}", file=sys.stderr)
            failed = True
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
