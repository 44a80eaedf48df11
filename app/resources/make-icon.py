#!/usr/bin/python3
"""Renders the launcher's icon from its shape file into a Windows .ico.

Usage: make-icon.py ART_FILE OUTPUT.ico

Writes twelve images: 16, 32 and 48 px, each at 4, 8, 24 and 32 bits per pixel, as DIBs
(BITMAPINFOHEADER with the doubled height, colour bits, then the 1-bit AND mask). Standard library
only, and deterministic: the same shape file always gives the same bytes.
"""

import struct
import sys

SIZES = (16, 32, 48)
DEPTHS = (4, 8, 24, 32)
# Samples per pixel side: edges get 1/64 steps of coverage.
SUPERSAMPLE = 8
# Below half coverage a pixel is transparent in the AND mask.
OPAQUE_FROM = 128


class ArtError(Exception):
    pass


def parse_colour(token, where):
    if len(token) != 7 or token[0] != "#":
        raise ArtError(f"{where}: colour must be #RRGGBB, got {token!r}")
    try:
        return tuple(int(token[i : i + 2], 16) for i in (1, 3, 5))
    except ValueError:
        raise ArtError(f"{where}: colour must be #RRGGBB, got {token!r}") from None


def make_shape(kind, numbers, where):
    """A point test (x, y) -> bool for one shape, in grid units."""
    if kind == "rect" and len(numbers) == 4:
        x0, y0, x1, y1 = numbers
        return lambda x, y: x0 <= x < x1 and y0 <= y < y1
    if kind == "roundrect" and len(numbers) == 5:
        x0, y0, x1, y1, r = numbers

        def inside(x, y):
            if not (x0 <= x < x1 and y0 <= y < y1):
                return False
            # Distance from the inner rectangle whose corners are the arcs' centres.
            dx = max(x0 + r - x, 0.0, x - (x1 - r))
            dy = max(y0 + r - y, 0.0, y - (y1 - r))
            return dx * dx + dy * dy <= r * r

        return inside
    if kind == "circle" and len(numbers) == 3:
        cx, cy, r = numbers
        return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "polygon" and len(numbers) >= 6 and len(numbers) % 2 == 0:
        points = list(zip(numbers[0::2], numbers[1::2]))

        def inside(x, y):
            # Even-odd rule.
            result = False
            for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
                if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                    result = not result
            return result

        return inside
    raise ArtError(f"{where}: bad shape {kind!r} with {len(numbers)} numbers")


def parse_art(text, name):
    """Returns (grid, [(colour, shape, clip)]) from the shape file's text."""
    grid = None
    layers = []
    clip = None
    for number, line in enumerate(text.splitlines(), 1):
        where = f"{name}:{number}"
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        head, rest = words[0], words[1:]
        try:
            if head == "grid":
                grid = float(rest[0]) if len(rest) == 1 else None
                if not grid or grid <= 0:
                    raise ArtError(f"{where}: grid needs one positive number")
            elif head == "clip":
                clip = None if rest == ["none"] else make_shape(rest[0], [float(v) for v in rest[1:]], where)
            else:
                if not rest:
                    raise ArtError(f"{where}: {head} needs a colour")
                colour = parse_colour(rest[0], where)
                layers.append((colour, make_shape(head, [float(v) for v in rest[1:]], where), clip))
        except (IndexError, ValueError):
            raise ArtError(f"{where}: cannot read {line.strip()!r}") from None
    if grid is None:
        raise ArtError(f"{name}: no grid line")
    if not layers:
        raise ArtError(f"{name}: no shapes")
    return grid, layers


def render(grid, layers, size):
    """Rows top to bottom of (r, g, b, a) with straight (not premultiplied) alpha."""
    rows = []
    step = grid / (size * SUPERSAMPLE)
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SUPERSAMPLE):
                y = (py * SUPERSAMPLE + sy + 0.5) * step
                for sx in range(SUPERSAMPLE):
                    x = (px * SUPERSAMPLE + sx + 0.5) * step
                    colour = None
                    for layer_colour, inside, clip in layers:
                        if (clip is None or clip(x, y)) and inside(x, y):
                            colour = layer_colour
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += colour[i]
            samples = SUPERSAMPLE * SUPERSAMPLE
            if covered:
                rgb = tuple((t + covered // 2) // covered for t in total)
                alpha = (covered * 255 + samples // 2) // samples
                row.append(rgb + (alpha,))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def art_colours(layers):
    seen = []
    for colour, _, _ in layers:
        if colour not in seen:
            seen.append(colour)
    return seen


def make_palette(rows, layers, count):
    """Black first (the colour under transparent pixels), then the art's own colours, then the
    most frequent other colours of the image, ties broken by value so the result is stable."""
    palette = [(0, 0, 0)]
    for colour in art_colours(layers):
        if colour not in palette:
            palette.append(colour)
    frequency = {}
    for row in rows:
        for r, g, b, a in row:
            if a >= OPAQUE_FROM and (r, g, b) not in palette:
                frequency[(r, g, b)] = frequency.get((r, g, b), 0) + 1
    for colour, _ in sorted(frequency.items(), key=lambda item: (-item[1], item[0])):
        if len(palette) == count:
            break
        palette.append(colour)
    if len(palette) > count:
        raise ArtError(f"the art has more than {count - 1} colours of its own")
    return palette + [(0, 0, 0)] * (count - len(palette))


def nearest(palette, colour):
    return min(
        range(len(palette)),
        key=lambda i: sum((palette[i][c] - colour[c]) ** 2 for c in range(3)),
    )


def row_stride(width, bits):
    return (width * bits + 31) // 32 * 4


def pack_indices(indices, bits):
    out = bytearray()
    per_byte = 8 // bits
    for start in range(0, len(indices), per_byte):
        value = 0
        for i in range(per_byte):
            value <<= bits
            if start + i < len(indices):
                value |= indices[start + i]
        out.append(value)
    return bytes(out)


def dib(rows, layers, size, bits):
    """One icon image: header, palette, colour bits and AND mask, rows bottom-up."""
    colour_stride = row_stride(size, bits)
    mask_stride = row_stride(size, 1)
    palette = make_palette(rows, layers, 1 << bits) if bits <= 8 else []
    lookup = {}

    colour_bits = bytearray()
    mask_bits = bytearray()
    for row in reversed(rows):
        opaque = [a >= OPAQUE_FROM for _, _, _, a in row]
        if bits <= 8:
            indices = []
            for (r, g, b, _), shown in zip(row, opaque):
                if not shown:
                    indices.append(0)
                    continue
                if (r, g, b) not in lookup:
                    lookup[(r, g, b)] = nearest(palette, (r, g, b))
                indices.append(lookup[(r, g, b)])
            line = pack_indices(indices, bits)
        elif bits == 24:
            line = b"".join(bytes((b, g, r)) if shown else bytes(3) for (r, g, b, _), shown in zip(row, opaque))
        else:
            line = b"".join(bytes((b, g, r, a)) for r, g, b, a in row)
        colour_bits += line + bytes(colour_stride - len(line))
        mask = pack_indices([0 if shown else 1 for shown in opaque], 1)
        mask_bits += mask + bytes(mask_stride - len(mask))

    header = struct.pack(
        "<IiiHHIIiiII",
        40,  # biSize
        size,
        size * 2,  # colour bits and mask, one above the other
        1,  # biPlanes
        bits,
        0,  # BI_RGB
        len(colour_bits) + len(mask_bits),
        0,
        0,
        len(palette),
        0,
    )
    quads = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + quads + bytes(colour_bits) + bytes(mask_bits)


def make_ico(grid, layers):
    images = []
    for size in SIZES:
        rows = render(grid, layers, size)
        for bits in DEPTHS:
            images.append((size, bits, dib(rows, layers, size, bits)))

    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        colour_count = 1 << bits if bits < 8 else 0
        out += struct.pack("<BBBBHHII", size, size, colour_count, 0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    return bytes(out)


def main(argv):
    if len(argv) != 3:
        print("usage: make-icon.py ART_FILE OUTPUT.ico", file=sys.stderr)
        return 2
    art_path, ico_path = argv[1], argv[2]
    with open(art_path, encoding="utf-8") as art:
        grid, layers = parse_art(art.read(), art_path)
    data = make_ico(grid, layers)
    with open(ico_path, "wb") as ico:
        ico.write(data)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except ArtError as error:
        print(f"make-icon: {error}", file=sys.stderr)
        sys.exit(1)
