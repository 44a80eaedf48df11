#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/).

Each seed is the target's header (see the comment at the top of each *Fuzzer.cpp) followed by
its data: the padding boundaries, empty input, start positions and sizes around the ends of the
stream, non-ASCII text, faults at and around the bytes that matter, and one input longer than a
256 KiB read. Run it again after changing an input layout.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
MD5 = 1


def data(n):
    # A repeating pattern: varied enough for a digest, and small in git.
    return bytes((i * 31 + 7) % 251 for i in range(n))


def word(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def tiling(extra):
    """Tiled to 256 KiB + extra bytes (see Tiling in FuzzInput.h)."""
    return word(extra * 8)


def offset(kind, raw=0):
    """A TFuzzInput::TOffset: 0 -1, 1 min, 2 zero, 3 inside, 4 length, 5 past the end, 6 max,
    7 another negative, 8 near the end, 9 raw 64-bit."""
    out = bytes([kind])
    if kind == 9:
        out += struct.pack("<q", raw)
    elif kind in (3, 5, 7, 8):
        out += word(raw)
    return out


def misbehaviour(faults=(), lie=None, cap=None, extra=None):
    """A misbehaving stream after a target's own header (TMisbehaviour in MisbehavingStream.h):
    the tiling, the size's lie, the read cap (window from 0) and the faults, each present as the
    header's flags say."""
    out = b""
    if extra is not None:
        out += tiling(extra)
    if lie is not None:
        out += word(lie)
    if cap is not None:
        out += bytes([cap]) + word(0)
    out += bytes([len(faults)])
    for at, kind in faults:
        out += word(at) + bytes([kind])
    return out


def write(target, name, content):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


def entry_points():
    t = "hash-entry-points"
    stream, run, raw_bytes, text, ascii_, utf8 = 0, 1, 3, 4, 6, 7
    hexform, tiled, again = 0x10, 0x20, 0x40
    write(t, "empty", b"")
    for n in (0, 1, 55, 56, 63, 64, 65, 119, 120, 128):
        write(t, f"bytes-md5-{n}", bytes([MD5 | raw_bytes << 1]) + data(n))
        write(t, f"bytes-md4-hex-{n}", bytes([hexform | raw_bytes << 1]) + data(n))
    # HashStream(AStream) from where the caller left it, inside and past the end.
    write(t, "stream-from-30", bytes([MD5 | stream << 1]) + word(30) + data(65))
    write(t, "stream-past-end", bytes([stream << 1]) + word(70) + data(65))
    runs = {
        "all": (offset(0), offset(0)),
        "zero-size": (offset(2), offset(2)),
        "size-larger": (offset(2), offset(5, 10)),
        "start-past-end": (offset(5, 3), offset(0)),
        "start-at-end": (offset(4), offset(0)),
        "inside": (offset(3, 10), offset(3, 64)),
        "extremes": (offset(1), offset(6)),
        "max-start": (offset(6), offset(7, 5)),
        "near-end": (offset(8, 9), offset(9, 56)),
    }
    for name, (start, size) in runs.items():
        header = bytes([MD5 | hexform | run << 1]) + word(20) + start + size
        write(t, f"stream-run-{name}", header + data(100))
    czech = "Příliš žluťoučký kůň úpěl ďábelské ódy".encode("utf-16-le")
    pair = "a\U0001F600b".encode("utf-16-le")
    lone = b"\x00\xd8a\x00\x00\xdc"
    for entry, label in ((text, "none"), (ascii_, "ascii"), (utf8, "utf8")):
        write(t, f"string-{label}-czech", bytes([MD5 | entry << 1]) + czech)
        write(t, f"string-{label}-surrogates", bytes([hexform | entry << 1]) + pair + lone)
    write(t, "string-none-abc", bytes([MD5 | hexform | text << 1]) + "abc".encode("utf-16-le"))
    write(t, "again", bytes([MD5 | again | raw_bytes << 1]) + data(130))
    write(t, "tiled-run", bytes([MD5 | tiled | run << 1]) + word(0) + offset(3, 100) +
          offset(0) + tiling(65) + data(61))
    # The one long seed: more than one 256 KiB read, whole.
    write(t, "stream-multi-chunk", bytes([MD5 | stream << 1]) + word(0) + data(256 * 1024 + 65))


def misbehaving_stream():
    t = "misbehaving-stream"
    hexform, run, tiled, capped = 0x02, 0x04, 0x08, 0x40
    cut, error, negative, stall = 0, 1, 2, 3

    def seed(name, flags, faults=(), lie=None, cap=None, runs=None, extra=None, initial=0, n=200):
        out = bytes([flags]) + word(initial)
        if runs:
            out += runs[0] + runs[1]
        write(t, name, out + misbehaviour(faults, lie, cap, extra) + data(n))

    seed("clean", MD5)
    seed("empty", MD5, n=0)
    seed("capped-1", MD5 | capped, cap=0, n=130)
    seed("capped-7-md4", capped, cap=6, n=130)
    seed("cuts-at-boundaries", MD5, [(55, cut), (56, cut), (63, cut), (64, cut), (65, cut)])
    seed("error-in-middle", MD5, [(100, error)])
    seed("error-negative", MD5 | hexform, [(100, negative)])
    seed("error-first-byte", MD5, [(0, error)])
    seed("stall", 0, [(64, stall)])
    seed("size-more", MD5 | 0x10, lie=10)
    seed("size-fewer", MD5 | 0x20, lie=10)
    seed("size-enormous", MD5 | 0x30, lie=0)
    seed("empty-announcing-more", MD5 | 0x10, lie=0, n=0)
    # The error sits just after the bytes asked for: never read, so the digest must succeed.
    seed("error-after-run", MD5 | run, [(100, error)], runs=(offset(2), offset(3, 100)))
    seed("error-before-start", MD5 | run, [(10, error)], runs=(offset(3, 20), offset(0)))
    seed("past-end", MD5, [(210, error)], initial=230)
    seed("tiled-error-at-chunk", MD5 | tiled, [(256 * 1024, error)], extra=100, n=64)
    seed("tiled-cut-before-chunk", MD5 | tiled, [(256 * 1024 - 1, cut)], extra=100, n=64)


def stream_utilities():
    t = "stream-utilities"
    seek, put, read, rsb, hexform = 0, 1, 2, 3, 4
    of_stream = 8

    def raw(v):
        return bytes([0]) + struct.pack("<q", v)

    def small(v):  # -128 to 127
        return bytes([1, v + 128])

    def near_max(d=0):
        return bytes([2, d + 128])

    def near_min(d=0):
        return bytes([3, d + 128])

    def near_state(d=0):
        return bytes([4, d + 128])

    def near_4gib(d=0):
        return bytes([5, d + 128])

    def near_largest(d=0):
        return bytes([6, d + 128])

    def byte(v):
        return bytes([7, v])

    write(t, "empty", b"")
    # Write 10 bytes, back to 0, read 5, then past the end and read again.
    write(t, "write-seek-read", bytes([put]) + byte(10) + bytes([seek, 0]) + small(0) +
          bytes([read]) + byte(5) + bytes([seek, 2]) + small(7) + bytes([read]) + byte(3))
    # SetPosition(INT64_MAX), then a one-byte write.
    write(t, "seek-max-write-one", bytes([seek, 0]) + near_max() + bytes([put]) + small(1))
    write(t, "seek-overflow", bytes([put]) + byte(3) + bytes([seek, 1]) + near_max() +
          bytes([seek, 2]) + near_max(-1) + bytes([seek, 1]) + near_min() + bytes([read]) + byte(9))
    write(t, "write-near-largest", bytes([seek, 0]) + near_largest(-1) + bytes([put]) + small(2))
    # ReadStreamBytes: a negative offset, an overflowing end, a count of 4 GiB.
    write(t, "rsb-negative-offset", bytes([put]) + byte(10) + bytes([seek, 0]) + small(0) +
          bytes([rsb]) + small(2) + small(-2))
    write(t, "rsb-overflow", bytes([put]) + byte(10) + bytes([rsb]) + near_max() + byte(1) +
          bytes([rsb]) + small(1) + near_max())
    write(t, "rsb-4gib", bytes([put]) + byte(10) + bytes([seek, 0]) + small(0) +
          bytes([rsb]) + near_4gib() + byte(0) + bytes([rsb]) + byte(4) + near_4gib(-2))
    write(t, "rsb-all-at-offset", bytes([put]) + byte(20) + bytes([seek, 0]) + small(5) +
          bytes([rsb]) + small(-1) + byte(3) + bytes([hexform]) + small(-1) + small(0))
    write(t, "rsb-past-end", bytes([put]) + byte(4) + bytes([seek, 0]) + byte(9) +
          bytes([rsb]) + small(-1) + byte(0) + bytes([rsb]) + byte(6) + byte(2))
    # BytesToHex: (count -1, index INT64_MIN), and the limits both ways.
    write(t, "hex-min-index", bytes([put]) + byte(5) + bytes([hexform | of_stream]) +
          small(-1) + near_min())
    write(t, "hex-limits", bytes([put]) + byte(5) + bytes([hexform | of_stream]) + near_max() +
          small(0) + bytes([hexform | of_stream]) + near_max() + near_max() +
          bytes([hexform | of_stream]) + near_min() + byte(3) +
          bytes([hexform | of_stream]) + raw(-(2 ** 62)) + near_state(-1))


def name_escaping():
    t = "name-escaping"
    with_error_line = 1
    names = {
        "empty": "",
        "plain": "English.big",
        "czech": "Hry/Česká verze/English.big",
        "backslash": "Data\\English.big",
        "newline": "a\nb",
        "carriage-return": "a\rb",
        "crlf-at-end": "name\r\n",
        "escape-lookalike": "a\\nb\\\\r",
        "trailing-backslash": "name\\",
        "only-breaks": "\n\r\n\\",
        "pair": "a\U0001F600b",
    }
    for label, name in names.items():
        write(t, label, bytes([with_error_line]) + name.encode("utf-16-le"))
    write(t, "digest-line-only", bytes([0]) + "x\\y\nz".encode("utf-16-le"))
    # Lone surrogates, a high one before a line break, and an odd last byte.
    write(t, "lone-surrogates", bytes([with_error_line]) + b"\x00\xd8\n\x00\x00\xdc\\\x00\x00\xd8")
    write(t, "odd-length", bytes([with_error_line]) + "a\\".encode("utf-16-le") + b"\n")


def progress_stream():
    t = "progress-stream"
    tiled, capped = 0x01, 0x08
    more, fewer, enormous = 1 << 1, 2 << 1, 3 << 1
    error, negative, stall = 1, 2, 3

    def seed(name, flags, cancel=0, faults=(), lie=None, cap=None, extra=None, n=200):
        write(t, name, bytes([flags, cancel]) + misbehaviour(faults, lie, cap, extra) + data(n))

    seed("clean", 0)
    seed("empty", 0, n=0)
    # The reads are the size's, then one byte more: a cancel at each of them.
    seed("cancel-first", 0, cancel=1)
    seed("cancel-probe", 0, cancel=2)
    seed("cancel-second-chunk", tiled, cancel=2, extra=100, n=64)
    seed("cancel-capped", capped, cancel=40, cap=3, n=130)
    seed("error-in-middle", 0, faults=[(100, error)])
    seed("negative-in-middle", 0, faults=[(100, negative)])
    seed("error-at-size", 0, faults=[(200, error)])
    seed("stall", 0, faults=[(64, stall)])
    seed("size-more", more, lie=10)
    seed("size-enormous", enormous, lie=0)
    # More than its size, read again to its end: as a file of /proc, its size 0 included.
    seed("size-fewer-error-after-size", fewer, faults=[(150, error)], lie=99)
    seed("size-zero", fewer, lie=4095)
    seed("size-zero-cancel-in-reread", fewer, cancel=3, lie=4095, n=130)
    seed("tiled-size-fewer", tiled | fewer, lie=0, extra=0, n=64)
    # Found by fuzzing: the read after the size pushed the progress past its total and the read
    # again from the start took it back; a read delivering -1 after the size was taken for more
    # data, and the file digested again to its end.
    seed("found-progress-past-size", fewer, lie=0)
    seed("found-negative-after-size", 0, faults=[(0, negative)], n=0)


if __name__ == "__main__":
    shutil.rmtree(os.path.join(HERE, "corpus"), ignore_errors=True)
    entry_points()
    misbehaving_stream()
    stream_utilities()
    name_escaping()
    progress_stream()
