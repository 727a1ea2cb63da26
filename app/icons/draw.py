#!/usr/bin/env python3
"""Draws the program's icon at the sizes the icon theme wants.

The 32 x 32 icon is app/binarizer.xpm, drawn by hand in 16 colours; it is only
converted here, pixel for pixel. The larger ones show the same picture (a sky
with a sun over a green hill on the left, the same binarized on the right) but
are laid out for their own grid: frame and divider widths, band edges and line
widths are chosen per size, edges fall on whole pixels, and the round shapes
are anti-aliased. The SVG is the 256 x 256 layout as shapes.

    app/icons/draw.py            rewrite the icons in app/icons/
    app/icons/draw.py --check    fail if the committed icons differ from what this draws
"""
import math
import pathlib
import struct
import sys
import zlib

HERE = pathlib.Path(__file__).resolve().parent
XPM = HERE.parent / "binarizer.xpm"

# The XPM's colours, by the letters it uses.
SKY_TOP, SKY, SKY_LOW = (0x1E, 0x3A, 0x8A), (0x3B, 0x82, 0xF6), (0x93, 0xC5, 0xFD)
SUN, SUN_RIM = (0xFD, 0xE0, 0x47), (0xF5, 0x9E, 0x0B)
GROUND, HILL = (0x15, 0x80, 0x3D), (0x22, 0xC5, 0x5E)
WHITE, BLACK = (0xFF, 0xFF, 0xFF), (0x00, 0x00, 0x00)
DIVIDER, FRAME = (0x6B, 0x72, 0x80), (0x37, 0x41, 0x51)

# The right pane is the left one binarized as the program does it, at this threshold.
THRESHOLD = 100

# Per size: frame width, divider width, sun rim width, samples per pixel side.
LAYOUTS = {48: (1, 2, 1.6, 8), 64: (2, 4, 2.0, 8), 128: (3, 6, 3.5, 4), 256: (4, 8, 6.0, 4)}


def luma_white(c):
    return int(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) > THRESHOLD


class Pane:
    """The left pane's shapes in pixels of one size, measured from the pane's top-left corner.

    The positions are those of the 32 x 32 drawing, whose panes are 14 x 30 pixels,
    scaled to the pane and rounded where they are edges of bands."""

    def __init__(self, width, height, rim):
        kx, ky = width / 14, height / 30
        k = (kx + ky) / 2
        self.width, self.height = width, height
        self.sky_end = round(5 * ky)        # dark sky above, blue sky below
        self.sky_low = round(11 * ky)       # light sky from here down
        self.ground = round(26 * ky)        # dark ground from here down
        self.sun = (9.5 * kx, 7.5 * ky, 4.8 * k, rim)
        self.hill = (7.5 * kx, 29 * ky, 11 * k)

    def colour(self, x, y):
        if y >= self.ground:
            return GROUND
        hx, hy, hr = self.hill
        if (x - hx) ** 2 + (y - hy) ** 2 < hr * hr:
            return HILL
        sx, sy, sr, rim = self.sun
        d = math.hypot(x - sx, y - sy)
        if d < sr - rim:
            return SUN
        if d < sr:
            return SUN_RIM
        if y < self.sky_end:
            return SKY_TOP
        return SKY if y < self.sky_low else SKY_LOW


def draw(size):
    frame, divider, rim, samples = LAYOUTS[size]
    width, height = (size - 2 * frame - divider) // 2, size - 2 * frame
    assert 2 * (frame + width) + divider == size
    pane = Pane(width, height, rim)
    left, right = frame, frame + width + divider
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if left + width <= x < right:
                row.append(DIVIDER)
            elif not (frame <= y < size - frame and (left <= x < left + width or right <= x < right + width)):
                row.append(FRAME)
            else:
                row.append(pane_pixel(pane, x - (left if x < right else right), y - frame, x >= right, samples))
        rows.append(row)
    return rows


def pane_pixel(pane, x, y, binarized, samples):
    """The pixel's colour averaged over samples x samples points inside it."""
    total = [0, 0, 0]
    for j in range(samples):
        for i in range(samples):
            c = pane.colour(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
            if binarized:
                c = WHITE if luma_white(c) else BLACK
            for n in range(3):
                total[n] += c[n]
    return tuple(round(t / samples ** 2) for t in total)


def svg():
    size = 256
    frame, divider, rim, _ = LAYOUTS[size]
    width, height = (size - 2 * frame - divider) // 2, size - 2 * frame
    pane = Pane(width, height, rim)
    sx, sy, sr, _ = pane.sun
    hx, hy, hr = pane.hill

    def hexc(c):
        return "#%02x%02x%02x" % c

    def rect(x, y, w, h, c):
        return f'<rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}" fill="{hexc(c)}"/>'

    def circle(x, y, r, c, extra=""):
        return f'<circle cx="{x:.2f}" cy="{y:.2f}" r="{r:.2f}" fill="{hexc(c)}"{extra}/>'

    def pane_group(x, clip, shapes):
        return [f'<g transform="translate({x} {frame})" clip-path="url(#{clip})">'] + \
            ["  " + s for s in shapes] + ["</g>"]

    def paint(c):
        return (WHITE if luma_white(c) else BLACK) if paint.binarized else c

    def shapes(binarized):
        paint.binarized = binarized
        return [
            rect(0, 0, width, pane.sky_end, paint(SKY_TOP)),
            rect(0, pane.sky_end, width, pane.sky_low - pane.sky_end, paint(SKY)),
            rect(0, pane.sky_low, width, height - pane.sky_low, paint(SKY_LOW)),
            circle(sx, sy, sr - rim / 2, paint(SUN), f' stroke="{hexc(paint(SUN_RIM))}" stroke-width="{rim:g}"'),
            circle(hx, hy, hr, paint(HILL)),
            rect(0, pane.ground, width, height - pane.ground, paint(GROUND)),
        ]

    right = frame + width + divider
    lines = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">',
        f'<defs><clipPath id="pane"><rect width="{width}" height="{height}"/></clipPath></defs>',
        rect(0, 0, size, size, FRAME),
        rect(frame + width, 0, divider, size, DIVIDER),
        *pane_group(frame, "pane", shapes(False)),
        *pane_group(right, "pane", shapes(True)),
        "</svg>",
    ]
    return "\n".join(lines) + "\n"


def read_xpm(path):
    """The pixels and palette of the 32 x 32 XPM: one letter a pixel, colours as #RRGGBB."""
    strings = [line.split('"')[1] for line in path.read_text().splitlines() if line.startswith('"')]
    width, height, ncolours, _ = map(int, strings[0].split())
    palette = {}
    for entry in strings[1:1 + ncolours]:
        letter, value = entry[0], entry.split()[-1]
        palette[letter] = tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
    rows = strings[1 + ncolours:]
    assert len(rows) == height and all(len(r) == width for r in rows)
    return rows, palette


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, colour_type, raw_rows, palette=b""):
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = b"".join(b"\0" + row for row in raw_rows)
    body = chunk(b"IHDR", header) + (chunk(b"PLTE", palette) if palette else b"")
    return b"\x89PNG\r\n\x1a\n" + body + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")


def xpm_png():
    """The XPM as a 16-colour PNG with an 8-bit palette."""
    rows, palette = read_xpm(XPM)
    letters = sorted(palette)
    plte = b"".join(bytes(palette[letter]) for letter in letters)
    raw = [bytes(letters.index(c) for c in row) for row in rows]
    return png(32, 32, 3, raw, plte)


def drawn_png(size):
    return png(size, size, 2, [b"".join(bytes(p) for p in row) for row in draw(size)])


def icons():
    yield "binarizer-32.png", xpm_png()
    for size in LAYOUTS:
        yield f"binarizer-{size}.png", drawn_png(size)
    yield "binarizer.svg", svg().encode()


def main(args):
    check = args == ["--check"]
    if args and not check:
        sys.exit(__doc__)
    stale = []
    for name, data in icons():
        path = HERE / name
        if not check:
            path.write_bytes(data)
        elif not path.exists() or path.read_bytes() != data:
            stale.append(name)
    if stale:
        sys.exit(f"{', '.join(stale)}: not what app/icons/draw.py draws; run it and commit the icons")


if __name__ == "__main__":
    main(sys.argv[1:])
