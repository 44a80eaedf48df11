#!/usr/bin/python3
"""Renders the launcher's icon, as stored in the built executable, to PNG pictures for review:
icon-16.png, icon-32.png and icon-48.png (the 32-bit images, enlarged with square pixels, on a
light and on a dark background side by side) and icons-all.png (all twelve images, one row per
size, 4-, 8-, 24- and 32-bit from left to right).

Usage: icon_screenshots.py LAUNCHER.exe OUTPUT_DIR
The icon group is taken out with wrestool (icoutils) and drawn with ImageMagick, neither of which
is ours. Exits 77 (skipped) when the launcher is not built.
"""

import os
import re
import subprocess
import sys
import tempfile

SHOWN = 192  # pixels per side of every enlarged image


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def images(ico):
    """{(size, bits): index in the .ico} as icotool lists them."""
    found = {}
    for line in run("icotool", "--list", ico).splitlines():
        fields = dict(re.findall(r"--([\w-]+)=(\d+)", line))
        found[(int(fields["width"]), int(fields["bit-depth"]))] = int(fields["index"]) - 1
    return found


def enlarged(ico, index, background, out):
    run("convert", "-size", f"{SHOWN}x{SHOWN}", f"xc:{background}",
        "(", f"{ico}[{index}]", "-filter", "point", "-resize", f"{SHOWN}x{SHOWN}", ")",
        "-composite", "-bordercolor", "#808080", "-border", "4", out)


def main():
    if len(sys.argv) != 3:
        print("usage: icon_screenshots.py LAUNCHER.exe OUTPUT_DIR", file=sys.stderr)
        return 2
    launcher, out_dir = sys.argv[1], sys.argv[2]
    if not os.path.isfile(launcher):
        print(f"skipped: {launcher} is not built here", file=sys.stderr)
        return 77
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        ico = os.path.join(work, "MAINICON.ico")
        run("wrestool", "--extract", "--type=group_icon", "--name=MAINICON", f"--output={ico}", launcher)
        index = images(ico)
        rows = []
        for size in (16, 32, 48):
            light, dark = os.path.join(work, f"{size}-light.png"), os.path.join(work, f"{size}-dark.png")
            enlarged(ico, index[(size, 32)], "#FFFFFF", light)
            enlarged(ico, index[(size, 32)], "#2B2B2B", dark)
            run("convert", light, dark, "+append", os.path.join(out_dir, f"icon-{size}.png"))
            cells = []
            for bits in (4, 8, 24, 32):
                cell = os.path.join(work, f"{size}-{bits}.png")
                enlarged(ico, index[(size, bits)], "#FFFFFF", cell)
                cells.append(cell)
            row = os.path.join(work, f"row-{size}.png")
            run("convert", *cells, "+append", row)
            rows.append(row)
        run("convert", *rows, "-append", os.path.join(out_dir, "icons-all.png"))
    for name in ("icon-16.png", "icon-32.png", "icon-48.png", "icons-all.png"):
        print(os.path.join(out_dir, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
