#!/usr/bin/python3
"""The Linux launcher's check as a player at a terminal meets it, through a real pseudo-terminal:
after half a second one line "Kontrola verze hry… N %" updated in place and erased when the check
ends (before the question); Ctrl-C during the check ends the launcher with 0, nothing asked and
nothing started, unless whoever started it had Ctrl-C ignored; on a narrow terminal the line is
cut to its width, or left out; with standard error not on a terminal, nothing at all is printed.
Stopped with Ctrl-Z and sent on in the background from a shell, it writes nothing more, erasing
included, so it is not stopped again where the terminal stops background writers
("stty tostop"), nor does it wipe the shell's line; it runs to its end and starts the game.

Usage: progress_line_test.py LAUNCHER MATCHING-LAUNCHER WORK-DIR
(MATCHING-LAUNCHER is pinned to the digest of the long archive, LONG bytes of zeros.)
"""

import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time

LINE = re.compile(rb"\rKontrola verze hry\xe2\x80\xa6 (\d{1,3}) %")
ERASE = b"\r\x1b[K"
QUESTION = "Nesouhlasí verze hry".encode()
# Sparse: a check that lasts a few seconds, and one that only a cancel ends in the test's time.
LONG = 2 << 30
ENDLESS = 64 << 30


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def game_folder(work, name, size):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "Data"))
    with open(os.path.join(folder, "Data", "English.big"), "wb") as archive:
        archive.truncate(size)
    # The game's stand-in leaves a mark when started.
    game = os.path.join(folder, "ZORX.exe")
    with open(game, "w") as script:
        script.write("#!/bin/sh\ntouch started\n")
    os.chmod(game, 0o755)
    return folder


def started(folder):
    time.sleep(0.5)
    return os.path.exists(os.path.join(folder, "started"))


class Terminal:
    """The launcher on a pseudo-terminal of its own, as from a shell: the terminal is its
    controlling one, it runs in the foreground, Ctrl-C reaches it through the line discipline."""

    def __init__(self, launcher, folder, columns=None, ignore_ctrl_c=False, argv=None, env=None):
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            if columns is not None:
                fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
            if ignore_ctrl_c:
                # As a shell leaves a program it starts in the background.
                signal.signal(signal.SIGINT, signal.SIG_IGN)
            os.execve(launcher, argv or [launcher], env or os.environ)
        self.output = b""

    def read_until(self, what, timeout):
        deadline = time.monotonic() + timeout
        while not what(self.output):
            left = deadline - time.monotonic()
            check(left > 0, f"timed out; the terminal shows {self.output[-300:]!r}")
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:  # the launcher has ended and the terminal is gone
                    chunk = b""
                check(chunk, f"the launcher ended; the terminal shows {self.output[-300:]!r}")
                self.output += chunk

    def read_for(self, seconds):
        """Whatever the terminal shows within the time, if anything."""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            if select.select([self.master], [], [], left)[0]:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    return
                if not chunk:
                    return
                self.output += chunk

    def type(self, data):
        os.write(self.master, data)

    def wait(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                # Read what is left, so that nothing printed at the end is missed.
                while select.select([self.master], [], [], 0.2)[0]:
                    try:
                        chunk = os.read(self.master, 4096)
                    except OSError:
                        break
                    if not chunk:
                        break
                    self.output += chunk
                os.close(self.master)
                check(os.WIFEXITED(status), f"the launcher did not exit: status {status}")
                return os.WEXITSTATUS(status)
            time.sleep(0.05)
        os.kill(self.pid, signal.SIGKILL)
        raise Failure(f"the launcher did not end within {timeout} s")


def case_line_then_question(launcher, work):
    folder = game_folder(work, "line", LONG)
    began = time.monotonic()
    terminal = Terminal(launcher, folder)
    terminal.read_until(lambda out: len(LINE.findall(out)) >= 2, 120)
    check(time.monotonic() - began >= 0.5, "the line came before half a second")
    terminal.read_until(lambda out: b"[a = ano / N = ne]" in out, 300)
    terminal.type(b"\n")
    check(terminal.wait(30) == 0, "exit code")
    out = terminal.output
    figures = [int(n) for n in LINE.findall(out)]
    check(figures == sorted(figures) and len(set(figures)) == len(figures),
          f"the figures ran backwards or repeated: {figures}")
    check(all(0 <= n <= 100 for n in figures), f"figures outside 0 to 100: {figures}")
    erased = out.rfind(ERASE)
    check(erased > out.rfind(LINE.findall(out)[-1] + b" %") and erased < out.find(QUESTION),
          "the line was not erased before the question")
    check(b"\n" not in out[:out.find(QUESTION)].replace(b"\r\n", b""),
          "the line was not kept to one line")
    check(not started(folder), "the game was started after No")
    print(f"line then question: figures {figures}")


def case_ctrl_c(launcher, work):
    folder = game_folder(work, "ctrl-c", ENDLESS)
    terminal = Terminal(launcher, folder)
    terminal.read_until(lambda out: LINE.search(out), 120)
    pressed = time.monotonic()
    terminal.type(b"\x03")
    check(terminal.wait(10) == 0, "exit code after Ctrl-C")
    print(f"Ctrl-C: ended {time.monotonic() - pressed:.2f} s after the key")
    check(QUESTION not in terminal.output, "the question was asked after Ctrl-C")
    check(terminal.output.endswith(ERASE) or terminal.output.rstrip(b"^C\r\n").endswith(ERASE),
          f"the line was not erased: {terminal.output[-80:]!r}")
    check(not started(folder), "the game was started after Ctrl-C")


def case_ctrl_c_ignored_by_the_parent(launcher, work):
    folder = game_folder(work, "ctrl-c-ignored", LONG)
    terminal = Terminal(launcher, folder, ignore_ctrl_c=True)
    terminal.read_until(lambda out: LINE.search(out), 120)
    terminal.type(b"\x03")
    # The check goes on to its end and asks.
    terminal.read_until(lambda out: b"[a = ano / N = ne]" in out, 300)
    terminal.type(b"\n")
    check(terminal.wait(30) == 0, "exit code")
    check(not started(folder), "the game was started after No")


def drawn_lines(out):
    """Each text the launcher drew from the line's start before the question, as the terminal
    shows it (the erase sequences taken out)."""
    before = out[:out.find(QUESTION)] if QUESTION in out else out
    return [part.replace(b"\x1b[K", b"").decode() for part in before.split(b"\r")[1:]]


def case_narrow_terminal(launcher, work):
    for columns in (22, 8, 6):
        folder = game_folder(work, f"narrow-{columns}", LONG)
        terminal = Terminal(launcher, folder, columns=columns)
        terminal.read_until(lambda out: b"[a = ano / N = ne]" in out, 300)
        terminal.type(b"\n")
        check(terminal.wait(30) == 0, f"{columns} columns: exit code")
        out = terminal.output
        lines = [line for line in drawn_lines(out) if line]
        check(all(len(line) < columns for line in lines),
              f"{columns} columns: a line reaches the last column: {lines}")
        figures = [line for line in lines if re.fullmatch(r".*\u2026 \d{1,3} %", line)]
        if columns >= 8:
            check(figures and figures == lines, f"{columns} columns: lines {lines}")
            check(all(line.startswith("Kontrola verze hry"[:columns - 8]) for line in lines),
                  f"{columns} columns: not the caption's start: {lines}")
            erased = out.rfind(ERASE)
            check(erased > out.rfind(b" %") and erased < out.find(QUESTION),
                  f"{columns} columns: the line was not erased before the question")
        else:
            check(lines == [], f"{columns} columns: too narrow for a figure, yet drawn: {lines}")
        print(f"{columns} columns: {sorted(set(lines))[:3]}")


def case_no_terminal(launcher, work):
    folder = game_folder(work, "no-terminal", LONG)
    # A session of its own: no controlling terminal, so the question is not shown either.
    result = subprocess.run([launcher], cwd=folder, stdin=subprocess.DEVNULL,
                            capture_output=True, start_new_session=True, timeout=300)
    check(result.returncode == 0, f"exit code {result.returncode}")
    check(result.stderr == b"" and result.stdout == b"",
          f"printed without a terminal: {result.stdout[:200]!r} {result.stderr[:200]!r}")
    check(not started(folder), "the game was started with no one to answer")


class Shell:
    """An interactive bash on a pseudo-terminal of its own, with job control, as a player's."""

    PROMPT = b"\n$ "

    def __init__(self, folder):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "dumb", "PS1": "$ ",
               "HOME": folder}
        self.terminal = Terminal(shutil.which("bash"), folder,
                                 argv=["bash", "--norc", "--noprofile", "-i"], env=env)
        self.command("set -b")  # job states reported at once, not at the next prompt

    def command(self, line):
        """Types a line and waits for the next prompt."""
        mark = len(self.terminal.output)
        self.terminal.type(line.encode() + b"\n")
        self.terminal.read_until(lambda out: out.find(self.PROMPT, mark) >= 0, 30)

    def close(self):
        self.terminal.type(b"exit\n")
        try:
            self.terminal.wait(10)
        except Failure:
            pass  # a job left stopped kept it; ended with its session, by SIGHUP


def case_ctrl_z_then_bg(launcher, work):
    for tostop in (True, False):
        name = "tostop" if tostop else "no tostop"
        folder = game_folder(work, "background-" + name.replace(" ", "-"), LONG)
        shell = Shell(folder)
        terminal = shell.terminal
        try:
            shell.command("stty tostop" if tostop else "stty -tostop")
            # The exit code goes to a file: the job writes nothing to the terminal of its own.
            terminal.type(f"({launcher}; echo $? >exit-code)\n".encode())
            terminal.read_until(lambda out: LINE.search(out), 120)
            terminal.type(b"\x1a")
            terminal.read_until(lambda out: b"Stopped" in out, 30)
            shell.command("bg")
            since_bg = len(terminal.output)
            deadline = time.monotonic() + 300
            while not os.path.exists(os.path.join(folder, "exit-code")):
                check(b"Stopped" not in terminal.output[since_bg:],
                      f"{name}: stopped in the background: {terminal.output[since_bg:]!r}")
                check(time.monotonic() < deadline, f"{name}: the check did not end")
                terminal.read_for(0.2)
            check(started(folder), f"{name}: the game was not started")
            with open(os.path.join(folder, "exit-code")) as code:
                check(code.read().strip() == "0", f"{name}: exit code")
            after = terminal.output[since_bg:]
            check(ERASE not in after and not LINE.search(after),
                  f"{name}: written from the background: {after!r}")
            print(f"Ctrl-Z, bg, {name}: the game started, nothing written from the background")
        finally:
            shell.close()


def main():
    launcher, matching = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = os.path.abspath(sys.argv[3])
    os.makedirs(work, exist_ok=True)
    failed = False
    cases = [(case, launcher) for case in (case_line_then_question, case_ctrl_c,
                                           case_ctrl_c_ignored_by_the_parent,
                                           case_narrow_terminal, case_no_terminal)]
    cases.append((case_ctrl_z_then_bg, matching))
    for case, program in cases:
        try:
            case(program, work)
            print(f"passed {case.__name__}")
        except Failure as failure:
            print(f"FAILED {case.__name__}: {failure}", file=sys.stderr)
            failed = True
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
