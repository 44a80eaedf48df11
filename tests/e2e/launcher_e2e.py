#!/usr/bin/python3
"""One end-to-end case of the launcher, run the way a user meets it.

Usage: launcher_e2e.py CONFIG.json CASE [--windows VERSION] [--locale LOCALE]

Each case gets a fresh game folder in the build tree, a virtual X display of its own (Xvfb, with
a light window manager, openbox, as a player's desktop has one; a few cases run without one) and
the Wine prefix of the end-to-end tests for the Windows version the prefix
reports (win10 unless VERSION says otherwise: win7, win10, ...), in the player's locale (C.UTF-8,
English, unless LOCALE says cs_CZ.UTF-8). A case on Wine's shell desktop, whose taskbar shows
the windows inside one X window, has a prefix of its own where every program starts there. The
launcher is started from the game folder as the shell would start it; its windows are read from
the real windows (winspy.exe), photographed, and answered with the keyboard or the mouse
(xdotool). The game is a stand-in ZORX.exe that writes down how it was started.

Exit code: 0 passed, 1 failed, 77 skipped (this machine cannot run the executables' code).
"""

import hashlib
import json
import os
import re
import select
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuse"))
import stall_mount  # noqa: E402

SKIPPED = 77

MISMATCH_CAPTION = "Nesouhlasí verze hry"
MISMATCH_TEXT = (
    "Byla nalezena nekompatibilní verze hry. "
    "Doporučuje se stáhnout češtinu do vaší verze hry.\r\n"
    "\r\n"
    "Opravdu chcete pokračovat a riskovat problémy?"
)
FAILURE_CAPTION = "Application Error"
GAME_PARAMETERS = "-config ZORX_Czech.SkuDef"
LAUNCHER_NAME = "ZORX_Czech.exe"
ERROR_SHARING_VIOLATION = 32
# What each Windows version setting of the prefix must report to the programs in it.
WINDOWS_VERSIONS = {"win7": "6.1.7601", "win10": "10.0.18362"}
# The Unix locales Wine takes its language from: the suffix of the prefix and of the case's names,
# and Wine's own labels of the question's buttons, Yes and No. Wine reads the locale at every
# start and rewrites the prefix's regional settings to match it, so each locale has a prefix of
# its own, made in it, as a player's Windows is installed in one language.
LOCALES = {"C.UTF-8": ("", ("Yes", "No")), "cs_CZ.UTF-8": ("-cs", ("Ano", "Ne"))}
DEFAULT_LOCALE = "C.UTF-8"
# Wine's own fonts (Debian's fonts-wine): Tahoma, its dialogs' font, and Marlett, which draws the
# title bar's buttons (without it the close button reads "r"). This Wine looks for them in
# "/usr/share/wine/../fonts", a name it cannot open, so the prefix is told where they are.
WINE_FONTS = "/usr/share/wine/fonts"
# The prefix's settings for what a player sees, as (key, value, data).
PREFIX_SETTINGS = [
    # With no window manager Wine leaves windows bare; drawing their frames itself puts the
    # caption on the screenshots.
    (r"HKCU\Software\Wine\X11 Driver", "Decorated", "N"),
    (r"HKCU\Software\Wine\Fonts", "Path", "Z:" + WINE_FONTS.replace("/", "\\")),
]

# Wine's shell desktop: its windows inside one X window of this size, with Wine's own taskbar.
# Wine takes the desktop when a session starts, so the cases on it have a prefix of their own
# (the suffix), where every program starts on it.
SHELL_DESKTOP = ("-shell", [
    (r"HKCU\Software\Wine\Explorer", "Desktop", "shell"),
    (r"HKCU\Software\Wine\Explorer\Desktops", "shell", "800x600"),
])
SHELL_CASES = {"question-on-taskbar"}
# The cases on a display without a window manager, where Wine behaves otherwise: nobody there
# moves the keyboard focus but the test itself.
BARE_CASES = {"second-at-question-bare"}

# LogPixels at 100 %, and the cases that run at another display scale.
DEFAULT_DPI = 96
CASE_DPI = {"progress-scale-150": 144, "progress-scale-200": 192, "progress-scale-125": 120}

PROGRESS_CAPTION = "Kontrola verze hry"
PROGRESS_TEXT = "Probíhá kontrola verze hry\u2026"
CANCEL_BUTTON = "Storno"
WS_EX_TOPMOST = 0x8
WS_EX_APPWINDOW = 0x40000
# Another program's window, for the player to go to: Wine's Notepad, in English.
NOTEPAD_CAPTION = "Untitled - Notepad"
# The X window of Wine's shell desktop is named so.
WINE_DESKTOP = "Wine desktop"
# A launcher started beside a running one ends at once; this bounds a 32-bit start under an
# emulator on a busy machine.
BESIDE_TIMEOUT = 90
SCREEN = (1024, 768)
# Sparse archives whose check lasts long enough to be watched: one left to run to its end (a
# few seconds under Wine), and one so long that only a cancel ends it within the test's time.
PROGRESS_SIZE = (1 << 30) + 4099
PROGRESS_PIECES = [(0, 65536), (PROGRESS_SIZE - 4099, 4099)]
CANCEL_SIZE = 32 << 30
CANCEL_PIECES = [(0, 65536)]
# After a cancel the launcher stops at its next read; this bounds a busy machine's delay.
CANCEL_EXIT_TIMEOUT = 15
# A read that stalls: long enough that Windows would mark a window that does not look at its
# messages meanwhile as hung (after 5 s), and that a cancel which waited for the read shows.
STALL_SECONDS = 30
# How long into a stall the window is watched for answers, past the 5 s mark.
STALL_WATCH_SECONDS = 12
# A stall the check waits out by itself: long enough for the window to show, and for it to be
# seen on a busy machine that emulates the launcher's code.
SHORT_STALL_SECONDS = 8

# The stand-in lingers this long, so a launcher that waited for the game could not end before it.
STANDIN_LINGER_MS = 20000

# The archive the test launchers are pinned to: a 251-byte cycle (prime, so no block of the
# digest sees the same bytes twice in a row) over a few MiB, neither a whole number of 64-byte
# blocks nor of read chunks.
PATTERN = bytes((i * 37 + 11) % 256 for i in range(251))
FIXTURE_SIZE = 3 * 1024 * 1024 + 5
# Over 4 GiB, sparse: the pattern at the start, across the 4 GiB mark and at the end; the rest
# is holes, so it costs no disk and no time to make.
LARGE_SIZE = (1 << 32) + 4096 + 17
LARGE_PIECES = [(0, 65536), ((1 << 32) - 100, 200), (LARGE_SIZE - 17, 17)]


class Failure(Exception):
    pass


class Skipped(Exception):
    pass


STARTED = time.monotonic()


def step(message):
    """A line of the case's timeline; ctest shows it when the case fails."""
    print(f"{time.monotonic() - STARTED:6.2f} s  {message}", flush=True)


def check(condition, message):
    if not condition:
        raise Failure(message)


def pattern(count, start=0):
    offset = start % len(PATTERN)
    return (PATTERN * ((offset + count) // len(PATTERN) + 1))[offset : offset + count]


def windows_path(path):
    """The Windows name of a Unix path through Wine's Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_until(what, timeout, condition, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def run(command, timeout=30, **options):
    try:
        return subprocess.run(command, capture_output=True, text=True, timeout=timeout, **options)
    except subprocess.TimeoutExpired:
        raise Failure(f"timed out after {timeout} s: {' '.join(command)}") from None


def stop(process, timeout=10):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Display:
    """A virtual X display of our own, with a window manager unless told otherwise. Wine draws
    the windows' frames itself (the prefix says so), so the screenshots are the same either way."""

    def __init__(self, log, window_manager=True):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_end)
        # Read up to the end of the line: Xvfb writes the number and the line end separately, and
        # dies if the pipe has gone in between.
        number = b""
        deadline = time.monotonic() + 30
        try:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([read_end], [], [], 1)
                chunk = os.read(read_end, 64) if ready else b""
                if ready and not chunk:
                    break
                number += chunk
        finally:
            os.close(read_end)
        number = number.decode().strip() if number.endswith(b"\n") else ""
        if not number:
            stop(self.process)
            raise Failure("Xvfb did not start (no display number within 30 s)")
        self.name = ":" + number
        self.manager = None
        if window_manager:
            self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                            stdout=subprocess.DEVNULL, stderr=log)
            wait_until("the window manager", 30, self._managed, interval=0.1)

    def _managed(self):
        if self.manager.poll() is not None:
            raise Failure(f"openbox ended ({self.manager.returncode}); scripts/install-deps.sh "
                          f"installs it")
        result = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env())
        return "window id" in result.stdout

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def stacking(self):
        """The names of the shown top-level windows from the top of the screen down: the window
        manager's stacking list, or the X server's own order of the root's children without
        one."""
        if self.manager:
            result = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=self.env())
            windows = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", result.stdout)][::-1]
            names = [run(["xdotool", "getwindowname", str(w)], env=self.env()).stdout.strip()
                     for w in windows]
        else:
            result = run(["xwininfo", "-root", "-children"], env=self.env())
            names = re.findall(r'^\s+0x[0-9a-f]+ "([^"]*)"', result.stdout, re.M)
        return [name for name in names if name]

    def focus(self):
        """The name of the window with the X keyboard focus, or None."""
        result = run(["xdotool", "getwindowfocus", "getwindowname"], env=self.env())
        return result.stdout.strip() or None if result.returncode == 0 else None

    def close(self):
        stop(self.manager)
        stop(self.process)


class MapWatch:
    """Every top-level X window mapped while it runs, named as soon as it appears."""

    def __init__(self, display, log_path):
        self.display = display
        self.windows = []  # (X window id, name or None if gone before it could be read)
        self.lock = threading.Lock()
        self.ready = threading.Event()
        self.log = open(log_path, "w", encoding="utf-8")
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-root", "-event", "substructure", "-event", "property"],
            env=display.env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        # A property set on the root window shows when xev is listening.
        deadline = time.monotonic() + 20
        while not self.ready.wait(0.2):
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise Failure("xev did not start watching the display")
            run(["xprop", "-root", "-f", "ZORX_E2E_WATCH", "8s", "-set", "ZORX_E2E_WATCH", "1"],
                env=display.env())

    def _read(self):
        mapped = False
        for line in self.process.stdout:
            self.log.write(line)
            if "ZORX_E2E_WATCH" in line:
                self.ready.set()
            if line.startswith("MapNotify event"):
                mapped = True
            elif mapped:
                mapped = False
                found = re.search(r"window (0x[0-9a-f]+)", line)
                if found:
                    window, name = self._client(int(found.group(1), 16))
                    with self.lock:
                        self.windows.append((window, name or None))

    def _client(self, window):
        """The window and its name; under a window manager the window mapped is its frame, and
        the program's own is the named one inside."""
        name = run(["xdotool", "getwindowname", str(window)],
                   env=self.display.env()).stdout.rstrip("\n")
        if name or not self.display.manager:
            return window, name
        tree = run(["xwininfo", "-id", str(window), "-tree"], env=self.display.env()).stdout
        inside = re.search(r'^\s+(0x[0-9a-f]+) "([^"]+)"', tree, re.M)
        return (int(inside.group(1), 16), inside.group(2)) if inside else (window, name)

    def mapped(self):
        """The windows mapped so far, each once, in order; Wine may map one window again."""
        with self.lock:
            return list(dict(self.windows).items())

    def names(self):
        return [name for _, name in self.mapped()]

    def close(self):
        stop(self.process)
        self.thread.join(5)
        self.log.close()


class Wine:
    """Starts Windows programs through the build's wine-run.sh, in the end-to-end prefix."""

    def __init__(self, config, display, version, locale, dpi=DEFAULT_DPI, shell=False):
        self.config = config
        self.display = display
        self.version = version
        self.locale = locale
        self.dpi = dpi
        self.settings = PREFIX_SETTINGS + (SHELL_DESKTOP[1] if shell else [])
        self.prefix = (f"{config['winePrefix']}-{version}{LOCALES[locale][0]}"
                       f"{SHELL_DESKTOP[0] if shell else ''}")

    def env(self, extra=None):
        # A UTF-8 locale, so Czech letters in paths and arguments survive the trip into Wine.
        env = dict(self.display.env(), LANG=self.locale, LC_ALL=self.locale,
                   ZORX_WINDOWS_VERSION=self.version)
        env.update(extra or {})
        return env

    def command(self, program, *arguments):
        return [self.config["wineRun"], self.prefix, program, *arguments]

    def start(self, program, *arguments, cwd, env=None, **options):
        return subprocess.Popen(self.command(program, *arguments), cwd=cwd, env=self.env(env),
                                **options)

    def run(self, program, *arguments, cwd=None, timeout=60):
        result = run(self.command(program, *arguments), cwd=cwd, env=self.env(), timeout=timeout)
        if result.returncode == SKIPPED:
            raise Skipped(result.stderr.strip())
        return result

    def winspy(self, *arguments, timeout=60):
        result = self.run(self.config["winspy"], *arguments, timeout=timeout)
        check(result.returncode == 0,
              f"winspy {' '.join(arguments)} failed ({result.returncode}): "
              f"{result.stderr.strip()} {result.stdout.strip()}")
        return json.loads(result.stdout)

    def prepare(self):
        """The first start of the case: prepares the prefix when new, or says we must skip."""
        # Without the locale Wine quietly falls back to English.
        available = run(["locale", "-a"]).stdout.lower().replace("utf-8", "utf8").split()
        check(self.locale.lower().replace("utf-8", "utf8") in available,
              f"this machine has no {self.locale} locale (scripts/install-deps.sh makes it)")
        self.winspy("list", timeout=300)
        drive = os.path.join(self.prefix, "dosdevices", "z:")
        check(os.path.realpath(drive) == "/", f"{drive} does not lead to / ; paths would not map")
        check(os.path.exists(os.path.join(WINE_FONTS, "marlett.ttf")),
              f"Wine's fonts are not in {WINE_FONTS} (fonts-wine; scripts/install-deps.sh installs "
              f"it)")
        with open(os.path.join(self.prefix, "user.reg"), encoding="utf-8", errors="replace") as reg:
            values = reg.read()
        added = False
        for key, value, data in self.settings:
            if f'"{value}"="{data}"'.replace("\\", "\\\\") in values:
                continue
            tool = os.path.join(self.prefix, "drive_c", "windows", "system32", "reg.exe")
            result = self.run(tool, "add", key, "/v", value, "/d", data, "/f")
            check(result.returncode == 0, f"reg add failed: {result.stdout} {result.stderr}")
            added = True
        if added and self.settings != PREFIX_SETTINGS:
            # The desktop is taken as a session starts.
            self.close()
            self.winspy("list", timeout=300)
        self.use_dpi()

    def use_dpi(self):
        """The display scale the case asks for, as a user sets it: the user's LogPixels, which
        Wine reads when its session starts. Every case sets its own, so a scaled case leaves
        nothing behind for the next one, even when it was stopped half way."""
        with open(os.path.join(self.prefix, "user.reg"), encoding="utf-8", errors="replace") as reg:
            desktop = re.search(r"^\[Control Panel\\\\Desktop\][^\n]*\n(.*?)^\[", reg.read(),
                                re.M | re.S)
        found = re.search(r'^"LogPixels"=dword:([0-9a-f]{8})', desktop.group(1) if desktop else "",
                          re.M)
        if (int(found.group(1), 16) if found else DEFAULT_DPI) == self.dpi:
            return
        tool = os.path.join(self.prefix, "drive_c", "windows", "system32", "reg.exe")
        result = self.run(tool, "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                          "/t", "REG_DWORD", "/d", str(self.dpi), "/f")
        check(result.returncode == 0, f"reg add failed: {result.stdout} {result.stderr}")
        # A new session, which reads the scale afresh; the registry is saved as it ends.
        self.close()
        self.winspy("list", timeout=300)
        step(f"display scale set to {self.dpi} DPI")

    def windows_version(self):
        """The version the prefix reports to 64-bit and to 32-bit programs, checked against the
        one asked for."""
        with open(os.path.join(self.prefix, "system.reg"), encoding="utf-8",
                  errors="replace") as reg:
            text = reg.read()
        seen = {}
        for view, path in (("64-bit", ""), ("32-bit", r"Wow6432Node\\\\")):
            key = re.search(r"^\[Software\\\\" + path + r"Microsoft\\\\Windows NT\\\\CurrentVersion\]"
                            r"[^\n]*\n(.*?)^\[", text, re.M | re.S)
            values = dict(re.findall(r'^"(CurrentVersion|CurrentBuild)"="([^"]*)"', key.group(1),
                                     re.M)) if key else {}
            seen[view] = f"{values.get('CurrentVersion')}.{values.get('CurrentBuild')}"
        expected = WINDOWS_VERSIONS[self.version]
        check(set(seen.values()) == {expected},
              f"the prefix reports {seen}, not {self.version} ({expected})")
        return f"{self.version} ({expected})"

    def close(self):
        run(["wineserver", "-k"], env=self.env({"WINEPREFIX": self.prefix}), timeout=30)


def snapshot(folder):
    """Everything in a folder that a write would change."""
    entries = {}
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(parent, name)
            info = os.lstat(path)
            kind = "folder" if os.path.isdir(path) else "file"
            entries[os.path.relpath(path, folder)] = (kind, info.st_size, info.st_mtime_ns)
    return entries


class Case:
    def __init__(self, config, name, version, locale=DEFAULT_LOCALE):
        self.config = config
        self.name = name
        self.version = version
        self.locale = locale
        setting = version + LOCALES[locale][0]
        self.yes_no = LOCALES[locale][1]
        self.label = f"{setting}.{name}"
        self.folder = os.path.join(config["workFolder"], "cases", setting, name)
        self.artifacts = config["artifactFolder"]
        # A stalling file system left mounted by a run that was stopped.
        stall_mount.unmount_below(self.folder)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        os.makedirs(self.artifacts, exist_ok=True)
        for old in (f"{self.label}.png", f"{self.label}.json", f"{self.label}-failure.png"):
            if os.path.exists(os.path.join(self.artifacts, old)):
                os.remove(os.path.join(self.artifacts, old))
        self.record = os.path.join(self.folder, "game-record.jsonl")
        self.display = None
        self.wine = None
        self.watch = None
        self.launcher = None
        self.holders = []
        # Programs started beside the launcher: other launchers, another program's window.
        self.beside = []
        # Windows on the display that are not the launcher's.
        self.foreign = set()
        self.mounts = []
        self.logs = []

    # The game folder -----------------------------------------------------------------------

    def game_folder(self, relative="game", launcher="product", game=True):
        folder = os.path.join(self.folder, relative)
        os.makedirs(folder)
        shutil.copyfile(self.config["launchers"][launcher], os.path.join(folder, LAUNCHER_NAME))
        if game:
            shutil.copyfile(self.config["standin"], os.path.join(folder, "ZORX.exe"))
        return folder

    def archive_path(self, folder):
        data = os.path.join(folder, "Data")
        os.makedirs(data, exist_ok=True)
        return os.path.join(data, "English.big")

    def write_archive(self, folder, content):
        with open(self.archive_path(folder), "wb") as archive:
            archive.write(content)

    def fixture(self, changed_byte=None):
        content = bytearray(pattern(FIXTURE_SIZE))
        check(hashlib.md5(content).hexdigest().upper() == self.config["digests"]["fixture"],
              "the fixture archive no longer has the digest the test launcher is pinned to")
        if changed_byte is not None:
            content[changed_byte] ^= 0x01
        return bytes(content)

    def write_large_archive(self, folder):
        with open(self.archive_path(folder), "wb") as archive:
            archive.truncate(LARGE_SIZE)
            for offset, count in LARGE_PIECES:
                archive.seek(offset)
                archive.write(pattern(count, offset))

    def log(self, name):
        log = open(os.path.join(self.folder, name), "w", encoding="utf-8")
        self.logs.append(log)
        return log

    # The session: display, Wine, watch -----------------------------------------------------

    def open(self):
        self.display = Display(self.log("xvfb.log"), self.name not in BARE_CASES)
        step(f"display {self.display.name}"
             + (" with openbox" if self.display.manager else " without a window manager"))
        self.wine = Wine(self.config, self.display, self.version, self.locale,
                         CASE_DPI.get(self.name, DEFAULT_DPI), self.name in SHELL_CASES)
        self.wine.prepare()
        step(f"Wine ready, reporting {self.wine.windows_version()}")
        self.watch = MapWatch(self.display, os.path.join(self.folder, "xev.log"))

    def close(self):
        """Ends everything the case started, in reverse order, also after a failure."""
        step("clean up")
        for holder in self.holders:
            if holder.poll() is None:
                holder.stdin.close()
                stop(holder)
        stop(self.launcher)
        for process in self.beside:
            stop(process)
        for mount in self.mounts:
            mount.close()
        for part in (self.watch, self.wine, self.display):
            if part is None:
                continue
            try:
                part.close()
            except (Failure, OSError) as failure:
                print(f"clean-up: {failure}", file=sys.stderr)
        for log in self.logs:
            log.close()
        step("cleaned up")

    def screenshot(self, suffix=""):
        path = os.path.join(self.artifacts, f"{self.label}{suffix}.png")
        result = run(["import", "-window", "root", path], env=self.display.env())
        check(result.returncode == 0, f"screenshot failed: {result.stderr.strip()}")
        return path

    # The launcher --------------------------------------------------------------------------

    def standin_env(self):
        return {"ZORX_STANDIN_RECORD": windows_path(self.record),
                "ZORX_STANDIN_LINGER_MS": str(STANDIN_LINGER_MS)}

    def start_launcher(self, folder, cwd=None):
        launcher_log = self.log("launcher.log")
        # The shell starts it by its full name with the game folder as the working folder.
        step(f"start the launcher in {cwd or folder}")
        self.launcher = self.wine.start(
            os.path.join(folder, LAUNCHER_NAME), cwd=cwd or folder, env=self.standin_env(),
            stdin=subprocess.DEVNULL, stdout=launcher_log, stderr=subprocess.STDOUT)

    def run_beside(self, folder):
        """Another launcher started in the folder while the case's own runs, as a second
        double-click starts it, and waited for: its exit code and how long it ran."""
        step(f"start another launcher in {folder}")
        began = time.monotonic()
        process = self.wine.start(
            os.path.join(folder, LAUNCHER_NAME), cwd=folder, env=self.standin_env(),
            stdin=subprocess.DEVNULL, stdout=self.log(f"launcher-beside-{len(self.beside)}.log"),
            stderr=subprocess.STDOUT)
        self.beside.append(process)
        try:
            code = process.wait(BESIDE_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.screenshot("-failure")
            raise Failure(f"the launcher started beside the first did not end within "
                          f"{BESIDE_TIMEOUT} s; windows shown: {self.shown()}") from None
        if code == SKIPPED:
            raise Skipped("the launcher cannot run on this machine")
        took = time.monotonic() - began
        step(f"the other launcher ended with exit code {code} after {took:.1f} s")
        return code, took

    def open_notepad(self):
        """Another program's window, for the player to go to."""
        notepad = os.path.join(self.wine.prefix, "drive_c", "windows", "system32", "notepad.exe")
        self.foreign.add(NOTEPAD_CAPTION)
        self.beside.append(self.wine.start(notepad, cwd=self.folder, stdin=subprocess.DEVNULL,
                                           stdout=self.log("notepad.log"),
                                           stderr=subprocess.STDOUT))
        # Read only once its session has started: a program that starts beside the first one of
        # a session now and then waits for minutes. The session shows its first window then:
        # Notepad's own, or, where Wine keeps its windows inside a desktop of its own, that one.
        def mapped():
            return [name for name in self.watch.names()
                    if name == NOTEPAD_CAPTION or WINE_DESKTOP in (name or "")]
        self.foreign.update(wait_until("Notepad's window", 60, mapped))
        step("Notepad started")
        return self.wine.winspy("find", NOTEPAD_CAPTION, "30000")

    def end_beside(self):
        """Ends what was started beside the launcher: the other program (the other launchers
        have ended), so that the Wine session can end."""
        for process in self.beside:
            stop(process)

    def shown(self):
        """The captions of the windows mapped so far that are not another program's."""
        return [name for name in self.watch.names() if name not in self.foreign]

    def go_to(self, caption):
        """The player brings a window to the front: through the window manager, as a click on
        it does; without one, Wine is told, and the keyboard focus put there."""
        step(f"bring \"{caption}\" to the front")
        if self.name in SHELL_CASES:
            # Inside Wine's desktop, one X window: Wine alone stacks and focuses what is in it.
            foreground = self.wine.winspy("activate", caption)
            check(foreground and foreground["caption"] == caption,
                  f"\"{caption}\" did not come to the front: the foreground is {foreground}")
            return
        x_window = wait_until(f'the X window "{caption}"', 10, lambda: [
            window for window, name in self.watch.mapped() if name == caption])[-1]
        if self.display.manager:
            result = run(["xdotool", "windowactivate", "--sync", str(x_window)],
                         env=self.display.env())
            check(result.returncode == 0, f"xdotool could not activate \"{caption}\": "
                                          f"{result.stderr.strip()}")
        else:
            self.wine.winspy("activate", caption)
            run(["xdotool", "windowraise", str(x_window), "windowfocus", "--sync", str(x_window)],
                env=self.display.env())

        def foreground():
            window = self.wine.winspy("foreground")
            return window if window and window["caption"] == caption else None
        try:
            wait_until(f'"{caption}" in the foreground', 10, foreground, interval=0.3)
        except Failure:
            raise Failure(f"\"{caption}\" did not come to the front: the foreground is "
                          f"{self.wine.winspy('foreground')}") from None
        check(self.display.focus() == caption,
              f"\"{caption}\" has not the keyboard focus: {self.display.focus()}")

    def check_in_front(self, caption, behind=NOTEPAD_CAPTION):
        """The window with the caption is in the foreground, above the one it was behind."""
        def order():
            return [w["caption"] for w in self.wine.winspy("list")
                    if w["visible"] and w["caption"] in (caption, behind)]

        def in_front():
            foreground = self.wine.winspy("foreground")
            return (foreground and foreground["caption"] == caption
                    and order()[:1] == [caption])
        # Wine settles the order as the display reports it back.
        try:
            wait_until(f'"{caption}" in the foreground', 10, in_front, interval=0.5)
        except Failure:
            raise Failure(f'"{caption}" is not in the foreground above "{behind}": the '
                          f'foreground {self.wine.winspy("foreground")}, the order '
                          f'{order()}') from None
        if self.name in SHELL_CASES:
            step(f'"{caption}" in the foreground, above "{behind}"')
            return
        # What the screen shows: on top of the X stacking order, and, where a window manager
        # gives the keyboard focus, with it.
        def on_top():
            return [n for n in self.display.stacking() if n in (caption, behind)][:1] == [caption]
        try:
            wait_until(f'"{caption}" on top of the display', 10, on_top, interval=0.3)
        except Failure:
            raise Failure(f'"{caption}" is not on top of the display: '
                          f'{self.display.stacking()}') from None
        if self.display.manager:
            try:
                wait_until(f'the keyboard focus at "{caption}"', 10,
                           lambda: self.display.focus() == caption, interval=0.3)
            except Failure:
                raise Failure(f'"{caption}" has not the keyboard focus: '
                              f'{self.display.focus()}') from None
        step(f'"{caption}" in the foreground, above "{behind}" on the display'
             + (", with the keyboard focus" if self.display.manager else ""))

    def wait_for_exit(self, windows, timeout=60):
        """The launcher's exit code; fails at once when more than the given windows appear."""
        def ended():
            shown = self.shown()
            if len(shown) > len(windows):
                self.screenshot("-failure")
                raise Failure(f"the launcher showed {shown}, expected {windows or 'nothing'}")
            return self.launcher.poll() is not None
        try:
            wait_until("the launcher's end", timeout, ended)
        except Failure:
            stop(self.launcher)
            raise
        code = self.launcher.returncode
        if code == SKIPPED:
            raise Skipped("the launcher cannot run on this machine")
        step(f"the launcher ended with exit code {code}")
        return code

    def wait_for_window(self, caption, timeout=60):
        """The launcher's window with this caption, read in detail once it is on the display."""
        def shown():
            if self.launcher.poll() is not None:
                raise Failure(f"the launcher ended ({self.launcher.returncode}) without showing "
                              f"\"{caption}\"; windows shown: {self.shown()}")
            return [window for window, name in self.watch.mapped() if name == caption]
        x_window = wait_until(f'the window "{caption}"', timeout, shown)[0]
        step(f'"{caption}" shown')
        details = self.wine.winspy("find", caption, "10000")
        with open(os.path.join(self.artifacts, f"{self.label}.json"), "w") as dump:
            json.dump(details, dump, indent=2, ensure_ascii=False)
        self.screenshot()
        return x_window, details

    def type(self, *keys):
        """Keys typed at whatever has the keyboard focus."""
        step(f"type {' '.join(keys)} at {self.display.focus()!r}")
        result = run(["xdotool", "key", "--clearmodifiers", "--delay", "100", *keys],
                     env=self.display.env())
        check(result.returncode == 0, f"xdotool could not type {keys}: {result.stderr.strip()}")

    def press(self, x_window, *keys):
        """Keys typed into the window once it has the keyboard focus."""
        step(f"press {' '.join(keys)}")
        result = run(["xdotool", "windowfocus", "--sync", str(x_window), "key", "--clearmodifiers",
                      "--delay", "100", *keys], env=self.display.env())
        check(result.returncode == 0, f"xdotool could not press {keys}: {result.stderr.strip()}")

    def click(self, details, label, origin=(0, 0)):
        """A click on a button; ORIGIN is where Wine's places start on the screen."""
        button = find_button(details, label)
        step(f"click {label}")
        left, top, right, bottom = button["rect"]
        result = run(["xdotool", "mousemove", "--sync", str(origin[0] + (left + right) // 2),
                      str(origin[1] + (top + bottom) // 2), "click", "1"], env=self.display.env())
        check(result.returncode == 0, f"xdotool could not click {label}: {result.stderr.strip()}")

    def hold_archive_open(self, folder):
        """Another program holding the archive open for writing, shutting out other writers."""
        holder = self.wine.start(self.config["holdopen"], "Data\\English.big", cwd=folder,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        self.holders.append(holder)
        ready, _, _ = select.select([holder.stdout], [], [], 60)
        line = holder.stdout.readline().strip() if ready else ""
        if holder.poll() == SKIPPED:
            raise Skipped("the helper cannot run on this machine")
        check(line == "held", f"holdopen did not take the archive: {line!r} "
                              f"{holder.stderr.read() if holder.poll() is not None else ''}")
        return holder

    # What happened -------------------------------------------------------------------------

    def game_starts(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding="utf-8") as record:
            events = [json.loads(line) for line in record if line.strip()]
        return events

    def game_processes(self):
        """The process ids of the case's Wine session running a ZORX.exe."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    variables = environ.read().split(b"\0")
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    command = cmdline.read().replace(b"\0", b" ").decode("utf-8", "replace")
            except OSError:
                continue
            if (b"WINEPREFIX=" + os.fsencode(self.wine.prefix) in variables
                    and re.search(r"(^|[\\/\s])ZORX\.exe(\s|$)", command, re.I)):
                found.append(int(pid))
        return found

    def check_nothing_started(self, timeout=120):
        """Once the launcher has ended, waits for every process of the case's Wine session to end
        (a game the shell was asked to start among them, however slowly it comes up), then
        checks the game's record. The helpers holding the archive are done with by then."""
        for holder in self.holders:
            if holder.poll() is None:
                holder.stdin.close()
                try:
                    holder.wait(30)
                except subprocess.TimeoutExpired:
                    stop(holder)
        self.end_beside()
        step("wait for the Wine session to end")
        result = run(["wineserver", "-w"], env=self.wine.env({"WINEPREFIX": self.wine.prefix}),
                     timeout=timeout)
        check(result.returncode == 0, f"wineserver -w failed: {result.stderr.strip()}")
        check(self.game_starts() == [], f"the game was started: {self.game_starts()}")

    def check_started_once(self, folder):
        events = wait_until("the game's start", 30, self.game_starts)
        check(events[0]["event"] == "started", f"unexpected record: {events}")
        started = events[0]
        # Still running: the launcher ended without waiting for the game.
        check(all(event["event"] == "started" for event in events),
              "the game had already finished when the launcher ended: the launcher waited")
        check(started["arguments"] == GAME_PARAMETERS.split(" "),
              f"the game's arguments are {started['arguments']}, not {GAME_PARAMETERS}")
        check(started["commandLine"].endswith(" " + GAME_PARAMETERS),
              f"the game's command line {started['commandLine']!r} does not end with "
              f"the parameters {GAME_PARAMETERS!r}")
        check(started["workingFolder"].rstrip("\\") == windows_path(folder),
              f"the game started in {started['workingFolder']!r}, not in the game folder "
              f"{windows_path(folder)!r}")
        check(started["module"] == windows_path(os.path.join(folder, "ZORX.exe")),
              f"the shell started {started['module']!r}, not the game folder's ZORX.exe")
        # Every start the launcher asked for was made before it ended, and the stand-in lingers:
        # each is a live process of the case's session now. All of them must have recorded.
        games = self.game_processes()

        def recorded():
            starts = [event for event in self.game_starts() if event["event"] == "started"]
            return starts if len(starts) >= len(games) else None
        starts = wait_until(f"the records of {len(games)} game processes", 30, recorded)
        check(len(starts) == 1 and len(games) == 1,
              f"the game was started {len(starts)} times, {len(games)} processes running: "
              f"{self.game_starts()}")

    def check_windows(self, *captions):
        mapped = self.shown()
        check(mapped == list(captions),
              f"windows shown: {mapped}, expected {list(captions) or 'none'}")


def find_button(details, label):
    for control in details["controls"]:
        if control["class"].lower() == "button" and control["text"].replace("&", "") == label:
            return control
    raise Failure(f"no button {label!r} in {details['caption']!r}")


def check_owned_by_launcher(details):
    owner = details["owner"]
    check(owner is not None, "the question has no owner window")
    check(owner["class"] == "TApplication" and owner["pid"] == details["pid"],
          f"the question's owner is not the launcher's application window: {owner}")
    check(not owner["visible"], "the launcher's application window is visible")
    check(owner["exStyle"] & 0x80, "the application window is not a tool window")


def accelerator(details, label):
    """The key that presses a button: Alt and the letter its text marks with "&" ("&&" is an
    ampersand)."""
    text = find_button(details, label)["text"]
    found = re.search(r"&(.)", text.replace("&&", ""))
    check(found, f"the button {text!r} has no accelerator")
    return "alt+" + found.group(1).lower()


def check_question(details, yes_no):
    check(details["caption"] == MISMATCH_CAPTION, f"question caption {details['caption']!r}")
    texts = [c["text"] for c in details["controls"] if c["class"].lower() == "static" and c["text"]]
    check(texts == [MISMATCH_TEXT], f"question text {texts!r}, expected {[MISMATCH_TEXT]!r}")
    buttons = [c for c in details["controls"] if c["class"].lower() == "button" and c["visible"]]
    yes, no = yes_no
    check([b["text"].replace("&", "") for b in buttons] == [yes, no],
          f"question buttons {[b['text'] for b in buttons]}, expected {yes} and {no}")
    preselected = [b["text"].replace("&", "") for b in buttons if b["defaultButton"]]
    focused = [b["text"].replace("&", "") for b in buttons if b["focused"]]
    check(preselected == [no] and focused == [no],
          f"preselected button {preselected}, focused {focused}; expected {no}")
    icons = [c for c in details["controls"] if c["icon"] and c["iconImage"]]
    check(not icons, "the question shows an icon")
    check_owned_by_launcher(details)


def check_question_on_taskbar(case, x_window, details):
    """The question keeps its owner, and has a taskbar button of its own all the same: Windows
    gives an owned window one for WS_EX_APPWINDOW; an X desktop's taskbar shows what Wine does not
    mark to skip it; both show the launcher's icon. Wine's own shell taskbar shows no owned window
    whatever its style, so on Wine's shell desktop (no X window) the style is what is read."""
    check_owned_by_launcher(details)
    check(details["exStyle"] & WS_EX_APPWINDOW,
          f"the question has no taskbar button of its own: extended style {details['exStyle']:#x} "
          f"without WS_EX_APPWINDOW")
    if x_window is None:
        return
    check_launcher_icon(case, x_window)
    result = run(["xprop", "-id", str(x_window), "_NET_WM_STATE"], env=case.display.env())
    check(result.returncode == 0 and "_NET_WM_STATE_SKIP_TASKBAR" not in result.stdout,
          f"the question is kept off the desktop's taskbar: {result.stdout.strip()}")


def check_failure_report(details, case, folder, system_text):
    check(details["caption"] == FAILURE_CAPTION, f"report caption {details['caption']!r}")
    check(details["owner"] is None, f"the report has an owner: {details['owner']}")
    texts = [c["text"] for c in details["controls"] if c["class"].lower() == "static" and c["text"]]
    check(len(texts) == 1, f"report texts {texts!r}")
    found = re.fullmatch(r'Exception (\S+) in module (\S+) at ([0-9A-F]{8})\.\r\n'
                         r'Cannot open file "([^"]*)"\. (.*)\r\n', texts[0], re.S)
    check(found, f"report text {texts[0]!r} is not in the form of the failure report")
    kind, module, _, path, message = found.groups()
    check(kind == "EFOpenError", f"failure kind {kind}")
    check(module == LAUNCHER_NAME, f"module {module}")
    expected_path = windows_path(case.archive_path(folder))
    check(path == expected_path, f"the report names {path!r}, not the archive {expected_path!r}")
    trimmed = system_text.rstrip(" .\r\n\t")
    check(message == trimmed + ".", f"system text {message!r}, expected {trimmed + '.'!r}")
    buttons = [c["text"].replace("&", "") for c in details["controls"]
               if c["class"].lower() == "button" and c["visible"]]
    check(buttons == ["OK"], f"report buttons {buttons}")
    check(any(c["icon"] and c["iconImage"] for c in details["controls"]),
          "the report shows no error icon")


# The cases ----------------------------------------------------------------------------------


def expect_silent_end(case, folder):
    """The launcher ends at once with 0: no window, nothing started, nothing written."""
    before = snapshot(folder)
    case.start_launcher(folder)
    check(case.wait_for_exit([]) == 0, "exit code")
    case.check_nothing_started()
    case.check_windows()
    check(snapshot(folder) == before, "the game folder changed")


def case_no_data_folder(case):
    expect_silent_end(case, case.game_folder())


def case_archive_is_folder(case):
    folder = case.game_folder()
    os.makedirs(case.archive_path(folder))
    expect_silent_end(case, folder)


def matching(case, relative="game", launcher="fixture", large=False):
    folder = case.game_folder(relative, launcher)
    if large:
        case.write_large_archive(folder)
    else:
        case.write_archive(folder, case.fixture())
    before = snapshot(folder)
    case.start_launcher(folder)
    # Hashing over 4 GiB through Wine takes a while, more so for a 32-bit process; long enough
    # for the check's progress window, and only that.
    shown = [PROGRESS_CAPTION] if large else []
    code = case.wait_for_exit(shown, timeout=300 if large else 60)
    check(code == 0, f"exit code {code}")
    case.check_started_once(folder)
    case.check_windows(*shown)
    check(snapshot(folder) == before, "the game folder changed")


def case_matching(case):
    matching(case)


def case_czech_folder_matching(case):
    matching(case, relative=os.path.join("Hry", "Česká verze"))


def case_large_archive(case):
    matching(case, launcher="large", large=True)
    # Sparse, but over 4 GiB to anything that copies the build tree.
    os.remove(case.archive_path(os.path.join(case.folder, "game")))


def case_working_folder_elsewhere(case):
    # A shortcut whose working folder is not the game folder: the archive is not found there.
    folder = case.game_folder(launcher="fixture")
    case.write_archive(folder, case.fixture())
    elsewhere = os.path.join(case.folder, "Plocha")
    os.makedirs(elsewhere)
    before = snapshot(folder), snapshot(elsewhere)
    case.start_launcher(folder, cwd=elsewhere)
    check(case.wait_for_exit([]) == 0, "exit code")
    case.check_nothing_started()
    case.check_windows()
    check((snapshot(folder), snapshot(elsewhere)) == before, "something was written")


# How a user answers: Enter takes the preselected button; Yes by a click or by the keyboard, its
# accelerator read from its text, which differs between languages. Buttons are named in English
# here and found by their name in the case's locale.
ENTER = ("keys", ["Return"])
CLICK_YES = ("click", "Yes")
ARROW_TO_YES = ("keys", ["Left", "Return"])
ALT_YES = ("accelerator", "Yes")


def mismatch(case, content, answer, launcher="product", relative="game", game=True):
    folder = case.game_folder(relative, launcher, game)
    case.write_archive(folder, content)
    before = snapshot(folder)
    case.start_launcher(folder)
    x_window, details = case.wait_for_window(MISMATCH_CAPTION)
    check_question(details, case.yes_no)
    check_question_on_taskbar(case, x_window, details)
    how, what = answer
    if how == "keys":
        case.press(x_window, *what)
    else:
        label = dict(zip(LOCALES[DEFAULT_LOCALE][1], case.yes_no))[what]
        if how == "accelerator":
            case.press(x_window, accelerator(details, label))
        else:
            case.click(details, label)
    check(case.wait_for_exit([MISMATCH_CAPTION]) == 0, "exit code")
    if answer != ENTER and game:
        case.check_started_once(folder)
    else:
        case.check_nothing_started()
    # Nothing after the answer: no second question, no window of the shell's.
    case.check_windows(MISMATCH_CAPTION)
    check(snapshot(folder) == before, "the game folder changed")


def case_one_byte_different_enter(case):
    mismatch(case, case.fixture(changed_byte=FIXTURE_SIZE // 2), ENTER, launcher="fixture")


def case_one_byte_different_yes(case):
    mismatch(case, case.fixture(changed_byte=FIXTURE_SIZE - 1), CLICK_YES, launcher="fixture")


def case_empty_archive_enter(case):
    mismatch(case, b"", ENTER)


def case_empty_archive_yes(case):
    mismatch(case, b"", ARROW_TO_YES)


def case_yes_without_game(case):
    mismatch(case, b"", CLICK_YES, game=False)


def case_czech_folder_mismatch(case):
    czech = os.path.join("Hry", "Česká verze")
    mismatch(case, case.fixture(changed_byte=0), ALT_YES, relative=czech)


def case_archive_held_open(case):
    folder = case.game_folder(launcher="fixture")
    case.write_archive(folder, case.fixture())
    system_text = case.wine.winspy("errortext", str(ERROR_SHARING_VIOLATION))
    case.hold_archive_open(folder)
    before = snapshot(folder)
    case.start_launcher(folder)
    x_window, details = case.wait_for_window(FAILURE_CAPTION)
    check_failure_report(details, case, folder, system_text)
    case.press(x_window, "Return")
    check(case.wait_for_exit([FAILURE_CAPTION]) == 1, "exit code after the failure report")
    case.check_nothing_started()
    case.check_windows(FAILURE_CAPTION)
    check(snapshot(folder) == before, "the game folder changed")


# A long check: the progress window -----------------------------------------------------------


def write_sparse_archive(case, folder, size, pieces):
    with open(case.archive_path(folder), "wb") as archive:
        archive.truncate(size)
        for offset, count in pieces:
            archive.seek(offset)
            archive.write(pattern(count, offset))


def picture(case, details, name):
    """The window alone, cropped from the display, for the README."""
    left, top, right, bottom = details["rect"]
    path = os.path.join(case.artifacts, name)
    result = run(["import", "-window", "root", "-crop",
                  f"{right - left}x{bottom - top}+{left}+{top}", "+repage", path],
                 env=case.display.env())
    check(result.returncode == 0, f"picture failed: {result.stderr.strip()}")
    step(f"picture {path}")


def bar_of(details):
    bars = [c for c in details["controls"] if c["progress"] is not None]
    check(len(bars) == 1, f"progress bars: {bars}")
    return bars[0]


def check_progress_window(details):
    """The window as the player sees it: texts, bar, button, icon, place."""
    check(details["caption"] == PROGRESS_CAPTION, f"progress caption {details['caption']!r}")
    texts = [c["text"] for c in details["controls"] if c["class"].lower() == "static" and c["text"]]
    check(texts == [PROGRESS_TEXT], f"progress text {texts!r}, expected {[PROGRESS_TEXT]!r}")
    buttons = [c for c in details["controls"] if c["class"].lower() == "button" and c["visible"]]
    check([b["text"] for b in buttons] == [CANCEL_BUTTON],
          f"buttons {[b['text'] for b in buttons]}, expected only {CANCEL_BUTTON}")
    check(buttons[0]["focused"] and buttons[0]["defaultButton"],
          f"{CANCEL_BUTTON} is not the focused default button: {buttons[0]}")
    bar = bar_of(details)
    check(bar["class"].lower() == "msctls_progress32" and bar["visible"], f"the bar: {bar}")
    position, low, high = bar["progress"]
    check(low == 0 and high > 0 and low <= position <= high, f"the bar's figures {bar['progress']}")
    check(details["owner"] is None and details["exStyle"] & WS_EX_APPWINDOW,
          "the window would not show in the taskbar")
    check(not details["exStyle"] & WS_EX_TOPMOST, "the window is topmost")
    left, top, right, bottom = details["rect"]
    centre = ((left + right) / 2, (top + bottom) / 2)
    check(abs(centre[0] - SCREEN[0] / 2) <= 2 and abs(centre[1] - SCREEN[1] / 2) <= 2,
          f"the window {details['rect']} is not centred on the {SCREEN} screen")


def check_launcher_icon(case, x_window, dpi=DEFAULT_DPI):
    """What the desktop reads from the X window: the launcher's icon (the Czech flag's red and
    blue in it), in the sizes of a title bar and a taskbar at the scale."""
    result = run(["xprop", "-id", str(x_window), "-notype", "32c", "_NET_WM_ICON"],
                 env=case.display.env())
    numbers = [int(n) for n in re.findall(r"\d+", result.stdout.partition("=")[2])]
    sizes, pixels = [], []
    while len(numbers) >= 2:
        width, height = numbers[:2]
        sizes.append((width, height))
        pixels += numbers[2:2 + width * height]
        numbers = numbers[2 + width * height:]
    wanted = {(16 * dpi // DEFAULT_DPI,) * 2, (32 * dpi // DEFAULT_DPI,) * 2}
    check(wanted <= set(sizes), f"the window's icons: {sizes or 'none'}, expected {wanted}")

    def shade(argb):
        red, green, blue = (argb >> 16) & 255, (argb >> 8) & 255, argb & 255
        return "red" if red > 150 > max(green, blue) else "blue" if blue > 100 > red else None
    check({"red", "blue"} <= {shade(p) for p in pixels if p >> 24 > 128},
          "the window's icon is not the launcher's")


def check_icon_and_taskbar(case, x_window, dpi=DEFAULT_DPI):
    """The launcher's icon on a normal window of its own, which a taskbar shows."""
    check_launcher_icon(case, x_window, dpi)
    result = run(["xprop", "-id", str(x_window), "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR"],
                 env=case.display.env())
    check("_NET_WM_WINDOW_TYPE_NORMAL" in result.stdout and "WM_TRANSIENT_FOR:  not found"
          in result.stdout, f"not a window of its own in the taskbar: {result.stdout.strip()}")


def watch_progress(case, folder):
    """Starts the launcher on the folder's long archive and looks at its window twice."""
    case.start_launcher(folder)
    x_window, details = case.wait_for_window(PROGRESS_CAPTION)
    check_progress_window(details)
    check_icon_and_taskbar(case, x_window)
    first = bar_of(details)["progress"][0]
    # The bar moves twice a second; looked at again until it has, for a few seconds at most.
    deadline = time.monotonic() + 5
    while True:
        time.sleep(0.5)
        again = case.wine.winspy("find", PROGRESS_CAPTION, "10000")
        second = bar_of(again)["progress"][0]
        if second > first or time.monotonic() > deadline:
            break
    step(f"the bar at {first}, then at {second}")
    check(second > first, f"the bar did not advance between two looks ({first}, then {second})")
    return x_window, again


def check_themed_bar(case):
    """The bar as drawn: the themed one of the common controls 6.0 is one smooth fill inside a
    flat frame; the classic one is a row of separate blocks inside a sunken 3D edge, darker at
    the top than at the bottom. Looked at while it is between a tenth and nine tenths full, so
    there is fill to look along and an empty part to compare with. Also the README's picture."""
    for _ in range(10):
        details = case.wine.winspy("find", PROGRESS_CAPTION, "10000")
        bar = bar_of(details)
        position, _, high = bar["progress"]
        if high // 10 <= position <= high * 9 // 10:
            break
        time.sleep(0.3)
    else:
        raise Failure(f"the bar was never between a tenth and nine tenths: {bar['progress']}")
    left, top, right, bottom = bar["rect"]
    width, height = right - left, bottom - top
    shot = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}",
                           "+repage", "-depth", "8", "rgb:-"], env=case.display.env(),
                          capture_output=True, timeout=30)
    check(shot.returncode == 0 and len(shot.stdout) == width * height * 3,
          f"the bar's screenshot failed: {shot.stderr.strip()}")
    picture(case, details, f"{case.label}-window.png")

    def pixel(x, y):
        return tuple(shot.stdout[(y * width + x) * 3:(y * width + x) * 3 + 3])
    middle = height // 2
    empty = pixel(width - 4, middle)
    filled = pixel(3, middle)
    check(filled != empty, f"no fill at the bar's start: {filled} as the empty part {empty}")
    # The fill's length by the bar's own figure, less a margin for the frame and the redraw.
    reach = int((width - 4) * position / high * 0.8)
    gaps = [x for x in range(3, reach) if pixel(x, middle) == empty]
    check(not gaps, f"the fill is broken into blocks at {gaps[:10]}: the classic bar, not the "
                    f"themed one")
    top_edge, bottom_edge = pixel(width // 2, 0), pixel(width // 2, height - 1)
    check(top_edge == bottom_edge, f"a sunken edge ({top_edge} at the top, {bottom_edge} at the "
                                   f"bottom): the classic bar, not the themed one")
    step(f"themed bar at {position} of {high}: smooth fill {filled}, flat frame {top_edge}")


def check_foreground(case, caption):
    foreground = case.wine.winspy("foreground")
    check(foreground and foreground["caption"] == caption,
          f'"{caption}" is not in the foreground: {foreground}')


def check_progress_gone(case):
    shown = [w for w in case.wine.winspy("list")
             if w["caption"] == PROGRESS_CAPTION and w["visible"]]
    check(not shown, f"the progress window is still shown: {shown}")


def cancelled(case, how):
    folder = case.game_folder()
    write_sparse_archive(case, folder, CANCEL_SIZE, CANCEL_PIECES)
    before = snapshot(folder)
    x_window, details = watch_progress(case, folder)
    with HidingWatch(case) as hiding:
        hiding.cancel(x_window, details, how)
        check(case.wait_for_exit([PROGRESS_CAPTION], timeout=CANCEL_EXIT_TIMEOUT) == 0,
              "exit code")
        step(hiding.report())
    case.check_nothing_started()
    case.check_windows(PROGRESS_CAPTION)
    check(snapshot(folder) == before, "the game folder changed")
    os.remove(case.archive_path(folder))


class HidingWatch:
    """How long after a cancel the progress window was hidden (the launcher's own reaction) and
    the launcher ended. Wine, were there no window manager on the display, would wait 2 s for one
    before it takes a window off the screen (its wait_for_withdrawn_state); the window is hidden
    to other programs, and the launcher has done its part, before that wait."""

    def __init__(self, case):
        self.case = case
        self.watcher = case.wine.start(case.config["winspy"], "hides", PROGRESS_CAPTION,
                                       str(CANCEL_EXIT_TIMEOUT * 1000), cwd=None,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       text=True)
        ready = self.watcher.stdout.readline().strip()
        self.watching = time.monotonic()
        check(ready == "watching", f"winspy could not watch the progress window: {ready!r}")
        self.began = None

    def cancel(self, x_window, details, how):
        """Storno clicked, or a key pressed, in the progress window; when it began."""
        self.began = time.monotonic()
        if how == "click":
            self.case.click(details, CANCEL_BUTTON)
        else:
            self.case.press(x_window, how)
        return self.began

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        stop(self.watcher)
        return False

    def report(self):
        """Once the launcher has ended."""
        ended = time.monotonic()
        output, _ = self.watcher.communicate(timeout=60)
        hidden = json.loads(output)["ms"]
        check(hidden is not None, "the progress window was never hidden")
        return (f"the window hidden {self.watching + hidden / 1000 - self.began:.2f} s and the "
                f"launcher ended {ended - self.began:.2f} s after the cancel began")


def case_progress_escape(case):
    cancelled(case, "Escape")


def case_progress_enter(case):
    cancelled(case, "Return")


def case_progress_alt_f4(case):
    cancelled(case, "alt+F4")


def case_progress_storno_click(case):
    cancelled(case, "click")


def case_progress_matching(case):
    folder = case.game_folder(launcher="progress")
    write_sparse_archive(case, folder, PROGRESS_SIZE, PROGRESS_PIECES)
    before = snapshot(folder)
    watch_progress(case, folder)
    check_themed_bar(case)
    check(case.wait_for_exit([PROGRESS_CAPTION], timeout=120) == 0, "exit code")
    case.check_started_once(folder)
    shown = case.game_starts()[0]["shownWindows"]
    check(PROGRESS_CAPTION not in shown, f"the progress window was still shown as the game "
                                         f"started: {shown}")
    case.check_windows(PROGRESS_CAPTION)
    check(snapshot(folder) == before, "the game folder changed")
    os.remove(case.archive_path(folder))


def case_progress_mismatch(case):
    folder = case.game_folder()
    write_sparse_archive(case, folder, PROGRESS_SIZE, PROGRESS_PIECES)
    before = snapshot(folder)
    watch_progress(case, folder)
    x_window, details = case.wait_for_window(MISMATCH_CAPTION, timeout=120)
    check_question(details, case.yes_no)
    check_question_on_taskbar(case, x_window, details)
    check_progress_gone(case)
    # The progress window handed the foreground on to it.
    check_foreground(case, MISMATCH_CAPTION)
    picture(case, details, f"{case.label}-question.png")
    case.press(x_window, "Return")
    check(case.wait_for_exit([PROGRESS_CAPTION, MISMATCH_CAPTION]) == 0, "exit code")
    case.check_nothing_started()
    case.check_windows(PROGRESS_CAPTION, MISMATCH_CAPTION)
    check(snapshot(folder) == before, "the game folder changed")
    os.remove(case.archive_path(folder))


# The progress window at a display scale ------------------------------------------------------


def check_scaled_layout(details, dpi):
    """The window laid out for its scale: a client area that grows with it, and each text inside
    its control, measured by the window reader in the message font at that DPI (the font the
    window takes), with room for a button's edge and focus frame."""
    scale = dpi / DEFAULT_DPI
    width, height = details["client"]
    check(width >= int(360 * scale) and height >= int(112 * scale),
          f"client area {width} x {height} at {dpi} DPI, expected at least "
          f"{int(360 * scale)} x {int(112 * scale)}")
    check(details["messageFont"] is not None, f"the system gives no message font at {dpi} DPI")
    left, top, right, bottom = details["rect"]
    place = None
    for kind in ("static", "msctls_progress32", "button"):
        control = next(c for c in details["controls"] if c["class"].lower() == kind)
        c_left, c_top, c_right, c_bottom = control["rect"]
        check(left <= c_left and c_right <= right and top <= c_top and c_bottom <= bottom,
              f"the {kind} {control['rect']} is not inside the window {details['rect']}")
        check(place is None or c_top >= place, f"the {kind} {control['rect']} overlaps the "
                                               f"control above it")
        place = c_bottom
        if kind == "msctls_progress32":
            continue
        text_width, text_height = control["extent"]
        room_x, room_y = (0, 0)
        if kind == "button":
            room_x, room_y = 2 * round(4 * scale), 2 * round(3 * scale)
        check(c_right - c_left >= text_width + room_x and c_bottom - c_top >= text_height + room_y,
              f"the {kind} {control['rect']} ({c_right - c_left} x {c_bottom - c_top}) does not "
              f"hold its text {control['text']!r} of {text_width} x {text_height} "
              f"(+{room_x} x {room_y}) in the message font at {dpi} DPI")
    step(f"at {dpi} DPI: client {width} x {height}, message font {details['messageFont']}")


def progress_at_scale(case):
    """The window at the prefix's display scale, measured, photographed, then cancelled with
    Esc as at 100 %."""
    folder = case.game_folder()
    write_sparse_archive(case, folder, CANCEL_SIZE, CANCEL_PIECES)
    before = snapshot(folder)
    case.start_launcher(folder)
    x_window, details = case.wait_for_window(PROGRESS_CAPTION)
    check_progress_window(details)
    check(details["dpi"] == case.wine.dpi, f"the window's DPI {details['dpi']}, the display's "
                                           f"{case.wine.dpi}")
    check_scaled_layout(details, case.wine.dpi)
    check_icon_and_taskbar(case, x_window, case.wine.dpi)
    picture(case, details, f"{case.label}-window.png")
    case.press(x_window, "Escape")
    check(case.wait_for_exit([PROGRESS_CAPTION], timeout=CANCEL_EXIT_TIMEOUT) == 0, "exit code")
    case.check_nothing_started()
    case.check_windows(PROGRESS_CAPTION)
    check(snapshot(folder) == before, "the game folder changed")
    os.remove(case.archive_path(folder))


def case_progress_scale_100(case):
    progress_at_scale(case)


def case_progress_scale_125(case):
    progress_at_scale(case)


def case_progress_scale_150(case):
    progress_at_scale(case)


def case_progress_scale_200(case):
    progress_at_scale(case)


def case_progress_monitor_change(case):
    """Moved to a monitor at 200 %: told so as Windows tells it, with the rectangle Windows
    suggests (the window's own, twice as large), it takes that rectangle and lays itself out
    again in the font for 200 %."""
    folder = case.game_folder()
    write_sparse_archive(case, folder, CANCEL_SIZE, CANCEL_PIECES)
    case.start_launcher(folder)
    x_window, details = case.wait_for_window(PROGRESS_CAPTION)
    check_scaled_layout(details, DEFAULT_DPI)
    left, top, right, bottom = details["rect"]
    dpi = 2 * DEFAULT_DPI
    suggested = [left // 2, top // 2, left // 2 + 2 * (right - left), top // 2 + 2 * (bottom - top)]
    step(f"tell the window it is now at {dpi} DPI in {suggested}")
    told = case.wine.run(case.config["dpimove"], PROGRESS_CAPTION, str(dpi), *map(str, suggested))
    check(told.returncode == 0, f"dpimove failed ({told.returncode}): {told.stderr.strip()}")
    moved = case.wine.winspy("find", PROGRESS_CAPTION, "1000", str(dpi))
    with open(os.path.join(case.artifacts, f"{case.label}-moved.json"), "w") as dump:
        json.dump(moved, dump, indent=2, ensure_ascii=False)
    check(moved["rect"] == suggested, f"the window is at {moved['rect']}, not at the suggested "
                                      f"{suggested}")
    check_scaled_layout(moved, dpi)
    picture(case, moved, f"{case.label}-window.png")
    case.press(x_window, "Escape")
    check(case.wait_for_exit([PROGRESS_CAPTION], timeout=CANCEL_EXIT_TIMEOUT) == 0, "exit code")
    case.check_nothing_started()
    os.remove(case.archive_path(folder))


def case_progress_without_display(case):
    """A progress window that cannot be made: the launcher started where Wine has no display, so
    that no window can be created, on a long matching check. The check goes on without its
    window and starts the game, exit code 0, as a quick one does."""
    folder = case.game_folder(launcher="progress")
    write_sparse_archive(case, folder, PROGRESS_SIZE, PROGRESS_PIECES)
    before = snapshot(folder)
    # A session of its own, started by the launcher without a display.
    case.wine.close()
    env = case.wine.env({"ZORX_STANDIN_RECORD": windows_path(case.record),
                         "ZORX_STANDIN_LINGER_MS": str(STANDIN_LINGER_MS)})
    del env["DISPLAY"]
    step("start the launcher without a display")
    case.launcher = subprocess.Popen(
        case.wine.command(os.path.join(folder, LAUNCHER_NAME)), cwd=folder, env=env,
        stdin=subprocess.DEVNULL, stdout=case.log("launcher.log"), stderr=subprocess.STDOUT)
    check(case.wait_for_exit([], timeout=120) == 0, "exit code")
    case.check_started_once(folder)
    case.check_windows()
    check(snapshot(folder) == before, "the game folder changed")
    os.remove(case.archive_path(folder))


# One launcher per game folder ------------------------------------------------------------------


def screen_of(case, rect):
    """The display's pixels in a rectangle, as RGB bytes."""
    left, top, right, bottom = rect
    shot = subprocess.run(["import", "-window", "root", "-crop",
                           f"{right - left}x{bottom - top}+{left}+{top}", "+repage", "-depth", "8",
                           "rgb:-"], env=case.display.env(), capture_output=True, timeout=30)
    check(shot.returncode == 0 and len(shot.stdout) == (right - left) * (bottom - top) * 3,
          f"the screenshot failed: {shot.stderr.strip()}")
    return shot.stdout


def share_alike(first, second):
    """The share of pixels alike in two pictures of the same rectangle."""
    pixels = len(first) // 3
    return sum(first[i * 3:i * 3 + 3] == second[i * 3:i * 3 + 3] for i in range(pixels)) / pixels


def check_gave_way(case, folder, details):
    """Another launcher started in the folder while the case's launcher shows its window, with
    the player gone to another program, whose window then covers it: it ends with 0 at once,
    showing and starting nothing, and the running launcher's window is in front on the screen
    again, with the keyboard focus."""
    window, rect = details["caption"], details["rect"]
    case.go_to(window)
    seen = screen_of(case, rect)
    case.go_to(NOTEPAD_CAPTION)
    covered = share_alike(seen, screen_of(case, rect))
    check(covered < 0.3, f"Notepad does not cover \"{window}\": {covered:.0%} of it still seen")
    shown = case.shown()
    code, took = case.run_beside(folder)
    check(code == 0, f"the other launcher's exit code {code}")
    check(case.launcher.poll() is None, "the first launcher ended meanwhile")
    check(case.shown() == shown, f"windows shown: {case.shown()}, expected only {shown}")
    check(case.game_starts() == [] and case.game_processes() == [],
          f"a game was started while the first launcher still ran: {case.game_starts()}")
    case.check_in_front(window)
    case.screenshot(f"-beside-{len(case.beside)}")
    # Its bar moves and its title may be drawn inactive in one of the pictures: most of it.
    again = share_alike(seen, screen_of(case, rect))
    check(again > 0.6, f"\"{window}\" is not seen on the screen: {again:.0%} of it, "
                       f"{covered:.0%} behind Notepad")
    step(f"on the screen {again:.0%} of \"{window}\" as first seen, {covered:.0%} behind Notepad")
    return took


def case_second_during_check(case):
    """A second double-click during a long check brings its window forward: Esc, typed at
    whatever has the keyboard focus, then cancels it."""
    folder = case.game_folder()
    write_sparse_archive(case, folder, CANCEL_SIZE, CANCEL_PIECES)
    case.open_notepad()
    case.start_launcher(folder)
    _, details = case.wait_for_window(PROGRESS_CAPTION)
    check_gave_way(case, folder, details)
    case.type("Escape")
    check(case.wait_for_exit([PROGRESS_CAPTION], timeout=CANCEL_EXIT_TIMEOUT) == 0, "exit code")
    case.check_nothing_started()
    case.check_windows(PROGRESS_CAPTION)
    os.remove(case.archive_path(folder))


def second_at_question(case, answer):
    """A second double-click while the question is up, and a third start in the same folder
    named in another case (Windows compares paths so); then the one answer."""
    folder = case.game_folder(launcher="fixture")
    case.write_archive(folder, case.fixture(changed_byte=7))
    before = snapshot(folder)
    case.open_notepad()
    case.start_launcher(folder)
    _, details = case.wait_for_window(MISMATCH_CAPTION)
    check_gave_way(case, folder, details)
    case.go_to(NOTEPAD_CAPTION)
    other_case = windows_path(folder).upper()
    step(f"start another launcher in {other_case}")
    started = case.wine.winspy("start", other_case,
                               windows_path(os.path.join(folder, LAUNCHER_NAME)),
                               timeout=BESIDE_TIMEOUT)
    check(started["exitCode"] == 0, f"the launcher in {other_case} ended with {started}")
    check(case.shown() == [MISMATCH_CAPTION], f"windows shown: {case.shown()}")
    check(case.game_starts() == [], f"a game was started before the answer: {case.game_starts()}")
    case.check_in_front(MISMATCH_CAPTION)
    answer(details)
    check(case.wait_for_exit([MISMATCH_CAPTION]) == 0, "exit code")
    case.end_beside()
    return folder, before


def case_second_at_question(case):
    """Enter, typed at whatever has the keyboard focus, answers the question brought forward:
    No, and nothing is started."""
    folder, before = second_at_question(case, lambda details: case.type("Return"))
    case.check_nothing_started()
    case.check_windows(MISMATCH_CAPTION)
    check(snapshot(folder) == before, "the game folder changed")


def case_second_at_question_bare(case):
    """On a display without a window manager, where Wine alone stacks the windows and nobody
    moves the keyboard focus: the question is raised over Notepad all the same; Yes, clicked,
    starts the game once."""
    folder, before = second_at_question(
        case, lambda details: case.click(case.wine.winspy("find", MISMATCH_CAPTION, "10000"),
                                         case.yes_no[0]))
    case.check_started_once(folder)
    case.check_windows(MISMATCH_CAPTION)
    check(snapshot(folder) == before, "the game folder changed")


def case_two_folders(case):
    """Launchers in two game folders at the same time, one of them named like the other with
    more: the second goes on to its game while the first waits at its question."""
    first = case.game_folder(launcher="fixture")
    second = case.game_folder("game 2", launcher="fixture")
    case.write_archive(first, case.fixture(changed_byte=7))
    case.write_archive(second, case.fixture())
    case.start_launcher(first)
    _, details = case.wait_for_window(MISMATCH_CAPTION)
    code, _ = case.run_beside(second)
    check(code == 0, f"the launcher in the other folder ended with {code}")
    starts = wait_until("the other folder's game", 30, case.game_starts)
    check([s["workingFolder"].rstrip("\\") for s in starts] == [windows_path(second)],
          f"games started: {starts}")
    check(case.launcher.poll() is None, "the first launcher ended meanwhile")
    case.click(details, case.yes_no[0])
    check(case.wait_for_exit([MISMATCH_CAPTION]) == 0, "exit code")
    check_games_started(case, [first, second])
    case.check_windows(MISMATCH_CAPTION)


def case_start_after_end(case):
    """The next start in a folder once the first launcher has ended, its game still running:
    as the first start, the game is started again."""
    folder = case.game_folder(launcher="fixture")
    case.write_archive(folder, case.fixture())
    case.start_launcher(folder)
    check(case.wait_for_exit([]) == 0, "exit code")
    wait_until("the first game's start", 30, case.game_starts)
    check(case.game_processes(), "the first game is no longer running")
    case.start_launcher(folder)
    check(case.wait_for_exit([]) == 0, "exit code of the next start")
    check_games_started(case, [folder, folder])
    case.check_windows()


def check_games_started(case, folders):
    """A game started once for each of the folders: counted once every process of the case's
    Wine session has ended, the games started among them, however slowly they came up."""
    case.end_beside()
    step("wait for the Wine session to end")
    result = run(["wineserver", "-w"], env=case.wine.env({"WINEPREFIX": case.wine.prefix}),
                 timeout=120)
    check(result.returncode == 0, f"wineserver -w failed: {result.stderr.strip()}")
    starts = [event for event in case.game_starts() if event["event"] == "started"]
    check(sorted(s["workingFolder"].rstrip("\\") for s in starts)
          == sorted(windows_path(f) for f in folders),
          f"games started in {[s['workingFolder'] for s in starts]}, expected one in each of "
          f"{[windows_path(f) for f in folders]}")
    check(all(s["arguments"] == GAME_PARAMETERS.split(" ") for s in starts),
          f"the games' arguments: {[s['arguments'] for s in starts]}")


def case_question_on_taskbar(case):
    """Under Wine's shell desktop and its taskbar: the player goes to Notepad during a long
    check; the question, when it comes, comes to the foreground, with a taskbar button of its
    own; the progress window had one too."""
    folder = case.game_folder()
    write_sparse_archive(case, folder, PROGRESS_SIZE, PROGRESS_PIECES)
    case.open_notepad()
    case.start_launcher(folder)
    progress = case.wine.winspy("find", PROGRESS_CAPTION, "60000")
    check(progress["exStyle"] & WS_EX_APPWINDOW and progress["owner"] is None,
          "the progress window has no taskbar button")
    case.go_to(NOTEPAD_CAPTION)
    details = case.wine.winspy("find", MISMATCH_CAPTION, "120000")
    step(f'"{MISMATCH_CAPTION}" shown')
    check_question(details, case.yes_no)
    check_question_on_taskbar(case, None, details)
    case.check_in_front(MISMATCH_CAPTION)
    case.screenshot()
    # Wine's places are within its desktop, which the window manager has placed on the screen.
    desktop = next(window for window, name in case.watch.mapped() if WINE_DESKTOP in (name or ""))
    corner = run(["xwininfo", "-id", str(desktop)], env=case.display.env()).stdout
    origin = [int(re.search(rf"Absolute upper-left {axis}:\s+(-?\d+)", corner).group(1))
              for axis in "XY"]
    case.click(details, case.yes_no[1], origin)
    wait_until("the launcher's end", 60, lambda: case.launcher.poll() is not None)
    check(case.launcher.returncode == 0, f"exit code {case.launcher.returncode}")
    case.check_nothing_started()


# A read that stalls ------------------------------------------------------------------------


def stalling_archive(case, folder, content=None, size=None, pieces=None):
    """The archive on a file system whose reads stall on cue, its bytes CONTENT or a sparse file
    of SIZE with PIECES of the pattern."""
    backing = os.path.join(case.folder, "backing.big")
    with open(backing, "wb") as archive:
        if content is not None:
            archive.write(content)
        else:
            archive.truncate(size)
            for offset, count in pieces:
                archive.seek(offset)
                archive.write(pattern(count, offset))
    try:
        mount = stall_mount.StallMount(os.path.join(folder, "Data"), backing,
                                       log=case.log("stall-fs.log"))
    except stall_mount.MountFailed as failure:
        raise Failure(f"{failure} (fuse3 and python3-fusepy: scripts/install-deps.sh)") from None
    case.mounts.append(mount)
    return mount


def check_answers(case, mount, stalled, until):
    """The window answers while the read is stalled: Windows never takes it for hung, and a
    message sent to it is answered within a second, looked at twice a second from now until
    UNTIL seconds into the stall."""
    duration = max(1, int((stalled.at + until - time.monotonic()) * 1000))
    samples = case.wine.winspy("answers", PROGRESS_CAPTION, str(duration), "500",
                               timeout=duration / 1000 + 60)
    check(mount.seen("resumed") is None, "the stall ended while the window was watched")
    check(len(samples) >= 3, f"the window was looked at only {len(samples)} times: {samples}")
    late = [sample for sample in samples if sample["hung"] or not sample["answered"]]
    check(not late, f"the window did not answer while the read was stalled: {late} of {samples}")
    step(f"the window answered {len(samples)} times up to {until} s into the stall, the slowest "
         f"in {max(sample['ms'] for sample in samples)} ms")


def cancelled_during_stall(case, x_window, details, mount, stalled, how):
    """Cancelled while the read is still stalled: the launcher ends at once, before the stall
    does, with 0, nothing asked and nothing started."""
    with HidingWatch(case) as hiding:
        pressed = hiding.cancel(x_window, details, how)
        check(case.wait_for_exit([PROGRESS_CAPTION], timeout=CANCEL_EXIT_TIMEOUT) == 0,
              "exit code")
        ended = time.monotonic()
        check(mount.seen("resumed") is None,
              "the launcher ended only once the stalled read returned")
        interrupted = mount.seen("interrupted")
        step(f"{hiding.report()}, {stalled.at + STALL_SECONDS - ended:.1f} s before the stall "
             "would have ended"
             + (f"; its read interrupted as it ended, {interrupted - pressed:.2f} s after the "
                "cancel" if interrupted else ""))
    case.check_nothing_started()
    case.check_windows(PROGRESS_CAPTION)


def case_stalled_first_read_escape(case):
    """The launcher's first read of the archive stalls: the window shows on time all the same,
    answers throughout, and Esc ends the launcher without waiting for the read."""
    folder = case.game_folder(launcher="fixture")
    mount = stalling_archive(case, folder, case.fixture())
    mount.command(f"stall-past 23 {STALL_SECONDS}")
    case.start_launcher(folder)
    stalled = mount.wait_for(("stalled",), 120)
    step(f"the first read of the data stalls ({' '.join(stalled[1:])})")
    # Timed as it appears on the display, before it is read in detail.
    wait_until("the progress window", STALL_SECONDS,
               lambda: PROGRESS_CAPTION in case.watch.names())
    shown = time.monotonic()
    x_window, details = case.wait_for_window(PROGRESS_CAPTION, timeout=STALL_SECONDS)
    check(mount.seen("resumed") is None, "the window showed only once the stall was over")
    step(f"the window shown {shown - stalled.at:.2f} s into the stall")
    check_progress_window(details)
    check(bar_of(details)["progress"][0] == 0, f"the bar moved with no byte read: {details}")
    check_answers(case, mount, stalled, STALL_WATCH_SECONDS)
    cancelled_during_stall(case, x_window, details, mount, stalled, "Escape")


def case_stalled_middle_read_storno(case):
    """A read in the middle stalls once the window is up: it goes on answering, and Storno ends
    the launcher without waiting for the read."""
    folder = case.game_folder()
    mount = stalling_archive(case, folder, size=CANCEL_SIZE, pieces=CANCEL_PIECES)
    case.start_launcher(folder)
    x_window, details = case.wait_for_window(PROGRESS_CAPTION)
    check_progress_window(details)
    mount.command(f"stall-next {STALL_SECONDS}")
    stalled = mount.wait_for(("stalled",), 60)
    step(f"a read in the middle stalls ({' '.join(stalled[1:])})")
    check_answers(case, mount, stalled, STALL_WATCH_SECONDS)
    cancelled_during_stall(case, x_window, details, mount, stalled, "click")


def stalled_briefly(case, content):
    """The first read stalls for a few seconds, long enough for the window, and the check goes
    on by itself once it returns."""
    folder = case.game_folder(launcher="fixture")
    mount = stalling_archive(case, folder, content)
    mount.command(f"stall-past 23 {SHORT_STALL_SECONDS}")
    case.start_launcher(folder)
    stalled = mount.wait_for(("stalled",), 120)
    # Seen on the display, not read in detail: the check ends soon after the stall does.
    wait_until("the progress window", SHORT_STALL_SECONDS + 60,
               lambda: PROGRESS_CAPTION in case.watch.names())
    check(mount.seen("resumed") is None, "the window showed only once the stall was over")
    step(f"the window shown {time.monotonic() - stalled.at:.2f} s into the stall")
    return folder


def case_stalled_briefly_matching(case):
    folder = stalled_briefly(case, case.fixture())
    check(case.wait_for_exit([PROGRESS_CAPTION], timeout=120) == 0, "exit code")
    case.check_started_once(folder)
    case.check_windows(PROGRESS_CAPTION)


def case_stalled_briefly_mismatch(case):
    stalled_briefly(case, case.fixture(changed_byte=FIXTURE_SIZE // 2))
    x_window, details = case.wait_for_window(MISMATCH_CAPTION, timeout=120)
    check_question(details, case.yes_no)
    check_progress_gone(case)
    case.press(x_window, "Return")
    check(case.wait_for_exit([PROGRESS_CAPTION, MISMATCH_CAPTION]) == 0, "exit code")
    case.check_nothing_started()
    case.check_windows(PROGRESS_CAPTION, MISMATCH_CAPTION)


# Before the first read ---------------------------------------------------------------------

# The bar's style of a check whose length is not known yet.
PBS_MARQUEE = 0x08


def held_before_the_first_read(case, seconds):
    """The archive's status held for SECONDS before anything of it is read (a share
    reconnecting): the window shows, timed from the launcher's start, its bar a marquee while
    the size is not known. Under Wine the open is made by Wine's server, which would hold every
    Wine program, the window's too: the status is what can be held here."""
    folder = case.game_folder(launcher="fixture")
    mount = stalling_archive(case, folder, case.fixture())
    mount.command(f"stall-status {seconds}")
    case.start_launcher(folder)
    began = time.monotonic()
    stalled = mount.wait_for(("stalled",), 120)
    check(stalled[1:] == ["status"], f"the first stall was {stalled}")
    wait_until("the progress window", seconds, lambda: PROGRESS_CAPTION in case.watch.names())
    check(mount.seen("resumed") is None, "the window showed only once the stall was over")
    step(f"the window shown {time.monotonic() - stalled.at:.2f} s into the stall, "
         f"{time.monotonic() - began:.2f} s after Wine was asked to start the launcher")
    return folder, mount, stalled


def case_stalled_status_escape(case):
    """The status held 30 s: the window shows, answers throughout, and Esc ends the launcher
    with 0 long before the stall is over, nothing asked and nothing started."""
    _, mount, stalled = held_before_the_first_read(case, STALL_SECONDS)
    x_window, details = case.wait_for_window(PROGRESS_CAPTION, timeout=STALL_SECONDS)
    check_progress_window(details)
    check(bar_of(details)["style"] & PBS_MARQUEE, f"the bar is no marquee: {bar_of(details)}")
    check_answers(case, mount, stalled, STALL_WATCH_SECONDS)
    cancelled_during_stall(case, x_window, details, mount, stalled, "Escape")


def case_stalled_status_matching(case):
    """The status held a few seconds and left alone: the same window goes on through the
    check, and the game starts."""
    folder, _, _ = held_before_the_first_read(case, SHORT_STALL_SECONDS)
    check(case.wait_for_exit([PROGRESS_CAPTION], timeout=120) == 0, "exit code")
    case.check_started_once(folder)
    case.check_windows(PROGRESS_CAPTION)


# A read that ignores the kernel's interrupt (a disk waking up) holds the launcher's process until
# the test lets it go, once a second launcher's window has shown and gone, however slowly an
# emulated launcher starts; at the latest after this long.
FIRM_STALL_SECONDS = 240


def case_firm_stall_escape(case):
    """A read that ignores interrupts: Esc hides the window at once and the launcher ends with 0
    once the read returns. A launcher started meanwhile in the folder does not point to the
    first, which has nothing on screen: it runs its own check (its status held) and shows its
    own window, which Esc ends. The first's read is let go only then."""
    folder = case.game_folder(launcher="fixture")
    mount = stalling_archive(case, folder, case.fixture())
    mount.command(f"stall-past 23 {FIRM_STALL_SECONDS} firm")
    case.start_launcher(folder)
    stalled = mount.wait_for(("stalled",), 120)
    x_window, details = case.wait_for_window(PROGRESS_CAPTION, timeout=FIRM_STALL_SECONDS)
    with HidingWatch(case) as hiding:
        pressed = hiding.cancel(x_window, details, "Escape")
        output, _ = hiding.watcher.communicate(timeout=60)
        hidden = json.loads(output)["ms"]
        check(hidden is not None, "the progress window was never hidden")
        step(f"the window hidden {hiding.watching + hidden / 1000 - pressed:.2f} s after Esc")
    check(mount.seen("resumed") is None and case.launcher.poll() is None,
          "the stall was over before the second launcher could start")

    mount.command(f"stall-status {STALL_SECONDS}")
    step(f"start another launcher in {folder}")
    second = case.wine.start(
        os.path.join(folder, LAUNCHER_NAME), cwd=folder, env=case.standin_env(),
        stdin=subprocess.DEVNULL, stdout=case.log("launcher-beside-0.log"),
        stderr=subprocess.STDOUT)
    case.beside.append(second)

    def own_window():
        if second.poll() is not None:
            raise Failure(f"the second launcher ended ({second.returncode}) without a window")
        return [window for window, name in case.watch.mapped()
                if name == PROGRESS_CAPTION and window != x_window]
    second_window = wait_until("the second launcher's window", 120, own_window)[0]
    check(case.launcher.poll() is None and not mount.seen("resumed"),
          "the first launcher's stall was over before the second launcher's window showed")
    step("the second launcher shows its own window, the first still held by its read")
    case.press(second_window, "Escape")
    check(second.wait(CANCEL_EXIT_TIMEOUT) == 0,
          f"the second launcher's exit code {second.returncode}")
    check(case.launcher.poll() is None, "the first launcher ended while its read was held")

    mount.command("release")
    check(case.wait_for_exit([PROGRESS_CAPTION] * 2, timeout=60) == 0, "exit code")
    resumed = mount.seen("resumed")
    check(resumed is not None, "the launcher ended before its stalled read returned")
    step(f"the launcher ended {time.monotonic() - resumed:.2f} s after its read returned, "
         f"{resumed - stalled.at:.1f} s into the stall")
    case.check_nothing_started()


CASES = {name[len("case_"):].replace("_", "-"): function
         for name, function in globals().items() if name.startswith("case_")}


def main():
    arguments, options = [], {"--windows": "win10", "--locale": DEFAULT_LOCALE}
    given = iter(sys.argv[1:])
    for argument in given:
        if argument in options:
            options[argument] = next(given, None)
        else:
            arguments.append(argument)
    version, locale = options["--windows"], options["--locale"]
    if (len(arguments) != 2 or arguments[1] not in CASES or version not in WINDOWS_VERSIONS
            or locale not in LOCALES):
        print(f"usage: {sys.argv[0]} CONFIG.json CASE [--windows VERSION] [--locale LOCALE]\n"
              f"cases: {' '.join(CASES)}\nversions: {' '.join(WINDOWS_VERSIONS)}\n"
              f"locales: {' '.join(LOCALES)}", file=sys.stderr)
        return 2
    with open(arguments[0], encoding="utf-8") as config_file:
        config = json.load(config_file)
    case = Case(config, arguments[1], version, locale)
    try:
        case.open()
        CASES[case.name](case)
    except Skipped as skipped:
        print(f"skipped: {skipped}")
        return SKIPPED
    except (Failure, OSError) as failure:
        print(f"FAILED {case.label}: {failure}", file=sys.stderr)
        if case.display:
            try:
                print(f"screenshot: {case.screenshot('-failure')}", file=sys.stderr)
            except (Failure, OSError):
                pass
        return 1
    finally:
        case.close()
    print(f"passed {case.label}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
