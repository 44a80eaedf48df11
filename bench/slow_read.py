#!/usr/bin/python3
"""Reading and hashing overlap: wall-clock times of the digest over a slow file, against reading
alone and hashing alone, measured in the same run; and the same binaries over a warm 1 GiB file
against OpenSSL and md5sum.

Usage: bench/slow_read.py BUILD [BASELINE_BUILD]
  BUILD           a native release build folder (its tools/archive-digest and app/zorx-czech)
  BASELINE_BUILD  another one to set beside it (the code before a change), optional

The slow file: a file system of one file (tests/fuse/stall_fs.py) with no page cache and no
read-ahead of the kernel's (direct_io), each read of at most 128 KiB taking a fixed delay more,
standing in for a slow disk or share. For each delay: `cat` of it alone, archive-digest of the
same bytes warm (hashing alone), and archive-digest of the slow file; the target is that the last
takes at most 1.10 times the larger of the first two (the two would add up without overlap).
Then a warm 1 GiB file: archive-digest against `openssl md5`, the launcher against md5sum. Each
figure is the median of 3 runs.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fuse"))
import stall_mount  # noqa: E402

SLOW_SIZE = 256 << 20
WARM_SIZE = 1 << 30
DELAYS_MS = [0.5, 1, 2, 4]
RUNS = 3


def make_data(path, size):
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    block = os.urandom(64 << 20)
    with open(path, "wb") as out:
        for _ in range(size // len(block)):
            out.write(block)


def warm(path):
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)


def timed(command, cwd=None):
    """Median wall-clock seconds of RUNS runs; the command's output is thrown away."""
    times = []
    for _ in range(RUNS):
        start = time.monotonic()
        result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        times.append(time.monotonic() - start)
        if result.returncode != 0:
            raise SystemExit(f"{' '.join(command)} failed: {result.stderr.decode()}")
    return statistics.median(times)


def tools(build):
    return os.path.join(build, "tools", "archive-digest"), os.path.join(build, "app", "zorx-czech")


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    builds = {"ours": os.path.abspath(sys.argv[1])}
    if len(sys.argv) == 3:
        builds["baseline"] = os.path.abspath(sys.argv[2])
    data = os.path.join(builds["ours"], "..", "bench-data")
    os.makedirs(data, exist_ok=True)
    slow_backing = os.path.join(data, "slow-256m.bin")
    warm_file = os.path.join(data, "warm-1g.bin")
    make_data(slow_backing, SLOW_SIZE)
    make_data(warm_file, WARM_SIZE)

    print(f"slow file: {SLOW_SIZE >> 20} MiB, each read of at most 128 KiB delayed; wall-clock "
          f"seconds, median of {RUNS}")
    print(f"{'delay':>8} {'cat':>7} {'hash':>7} {'build':>9} {'digest':>7} {'ratio':>7}  "
          f"(digest / max(cat, hash), target <= 1.10; sum of the two)")
    work = tempfile.mkdtemp(prefix="slow-read-")
    try:
        warm(slow_backing)
        hashing = {name: timed([tools(b)[0], slow_backing]) for name, b in builds.items()}
        for delay in DELAYS_MS:
            mountpoint = os.path.join(work, "mnt")
            mount = stall_mount.StallMount(mountpoint, slow_backing, delay_ms=delay)
            try:
                slow = os.path.join(mountpoint, "English.big")
                reading = timed(["cat", slow])
                for name, build in builds.items():
                    digest = timed([tools(build)[0], slow])
                    larger = max(reading, hashing[name])
                    print(f"{delay:>6} ms {reading:7.2f} {hashing[name]:7.2f} {name:>9} "
                          f"{digest:7.2f} {digest / larger:6.2f}x  (sum "
                          f"{(reading + hashing[name]) / larger:.2f}x)")
            finally:
                mount.close()

        print(f"\nwarm file: {WARM_SIZE >> 30} GiB; wall-clock seconds, median of {RUNS}")
        warm(warm_file)
        openssl = timed(["openssl", "md5", warm_file])
        md5sum = timed(["md5sum", warm_file])
        game = os.path.join(work, "game")
        os.makedirs(os.path.join(game, "Data"))
        os.symlink(warm_file, os.path.join(game, "Data", "English.big"))
        print(f"openssl md5 {openssl:.2f}, md5sum {md5sum:.2f}")
        for name, build in builds.items():
            digest, launcher = tools(build)
            ours = timed([digest, warm_file])
            # No terminal to ask on: a mismatch is answered No, nothing started.
            launch = timed([launcher], cwd=game)
            print(f"{name:>9}: archive-digest {ours:.2f} ({ours / openssl:.2f}x openssl md5), "
                  f"launcher {launch:.2f} ({launch / md5sum:.2f}x md5sum)")
    finally:
        stall_mount.unmount_below(work)
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
