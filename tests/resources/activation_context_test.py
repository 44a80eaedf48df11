#!/usr/bin/python3
"""Starts the real launcher under Wine in a game folder whose archive is not the supported one,
so that it shows its question, and checks from Wine's loader trace that the question was built
with the common controls version 6 from side-by-side assemblies: that only happens when the
process's activation context holds the manifest's Microsoft.Windows.Common-Controls 6.0
dependency (without it, Wine creates the box's buttons without loading comctl32 at all).
Pressing Enter answers the question with its preselected No; the launcher must then end with 0.

Usage: activation_context_test.py --machine x86|amd64 --wine-run WINE-RUN.sh --prefix WINEPREFIX
                                  --work DIR LAUNCHER.exe
Exits 77 (skipped) when the launcher is not built or this machine cannot run its kind of code.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

CAPTION = "Nesouhlasí verze hry"
WINDOW_TIMEOUT = 90
EXIT_TIMEOUT = 30


def skip(reason):
    print(f"skipped: {reason}", file=sys.stderr)
    sys.exit(77)


def fail(reason, log=None):
    print(f"FAILED: {reason}", file=sys.stderr)
    if log:
        print("--- Wine's loader trace ---\n" + log, file=sys.stderr)
    sys.exit(1)


def start_display():
    """A virtual display of our own; Xvfb picks a free number and tells us through a pipe."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        server.wait()
        fail("Xvfb did not start")
    return server, ":" + number


def find_window(env, launcher):
    deadline = time.monotonic() + WINDOW_TIMEOUT
    while time.monotonic() < deadline and launcher.poll() is None:
        found = subprocess.run(["xdotool", "search", "--name", "^" + CAPTION + "$"], env=env,
                               capture_output=True, text=True)
        if found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.5)
    return None


def answer_no(launcher, window, env):
    """Presses Enter (the preselected No) until the launcher ends; a key sent before the box takes
    input is lost, so one press is not enough. Returns the exit code, None on time-out."""
    deadline = time.monotonic() + EXIT_TIMEOUT
    while time.monotonic() < deadline:
        subprocess.run(["xdotool", "key", "--window", window, "Return"], env=env, capture_output=True)
        try:
            return launcher.wait(timeout=2)
        except subprocess.TimeoutExpired:
            pass
    return None


def check_trace(log, launcher, architecture):
    name = re.escape(os.path.basename(launcher))
    started = re.search(r"^([0-9a-f]+):trace:loaddll:\S+ Loaded L\"[^\"]*\\\\" + name + r"\" at \S+: native",
                        log, re.MULTILINE | re.IGNORECASE)
    if not started:
        fail("the trace does not show the launcher being loaded", log)
    thread = started.group(1)
    loaded = re.findall(r"^" + thread + r":trace:loaddll:\S+ Loaded L\"([^\"]*comctl32\.dll)\"", log,
                        re.MULTILINE | re.IGNORECASE)
    side_by_side = (r"\\\\winsxs\\\\" + architecture +
                    r"_microsoft\.windows\.common-controls_6595b64144ccf1df_6\.0\.[0-9.]+_[^\\]+\\\\comctl32\.dll$")
    if not any(re.search(side_by_side, path, re.IGNORECASE) for path in loaded):
        fail(f"the launcher's thread loaded no {architecture} common controls 6.0 from winsxs "
             f"(comctl32 it loaded: {loaded or 'none'})", log)
    print("common controls taken from:", *loaded, sep="\n  ")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--machine", choices=("x86", "amd64"), required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("launcher")
    args = parser.parse_args()
    if not os.path.isfile(args.launcher):
        skip(f"{args.launcher} is not built here")

    game = os.path.join(args.work, "game")
    shutil.rmtree(game, ignore_errors=True)
    os.makedirs(os.path.join(game, "Data"))
    with open(os.path.join(game, "Data", "English.big"), "wb") as archive:
        archive.write(b"not the supported release of the archive\n")

    server, display = start_display()
    prefix = os.path.abspath(args.prefix)
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix)
    launcher = None
    try:
        log_path = os.path.join(args.work, "wine-loaddll.log")
        with open(log_path, "w+") as log:
            # wine-run.sh prepares the prefix on first use, and knows whether this machine can run
            # the launcher's kind of code at all.
            launcher = subprocess.Popen([args.wine_run, prefix, os.path.abspath(args.launcher)],
                                        cwd=game, env=dict(env, WINEDEBUG="-all,+loaddll"),
                                        stdout=subprocess.DEVNULL, stderr=log)
            window = find_window(env, launcher)
            if window is None:
                if launcher.poll() == 77:
                    log.seek(0)
                    skip(log.read().strip())
                launcher.kill()
                launcher.wait()
                log.seek(0)
                fail(f"no window \"{CAPTION}\" within {WINDOW_TIMEOUT} s", log.read())
            code = answer_no(launcher, window, env)
            log.seek(0)
            trace = log.read()
            if code is None:
                fail(f"the launcher did not end within {EXIT_TIMEOUT} s of pressing Enter", trace)
        if code != 0:
            fail(f"the launcher ended with {code} after the question was answered No", trace)
        check_trace(trace, args.launcher, args.machine)
    finally:
        if launcher is not None and launcher.poll() is None:
            launcher.kill()
            launcher.wait()
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        server.terminate()
        server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
