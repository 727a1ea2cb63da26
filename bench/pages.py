#!/usr/bin/python3
"""Writes scanned-looking text pages as binary PPM files, for the command
line's benchmark: lines of letter-like shapes on paper that darkens toward
one corner, with grain. The same seed gives the same pages.

    bench/pages.py FOLDER COUNT    pages of 2, 3, 4 and 5 megapixels in turn
"""
import sys
from pathlib import Path

import numpy as np

# A4's proportions at 2, 3, 4 and 5 megapixels.
SIZES = [(1190, 1683), (1456, 2060), (1682, 2378), (1880, 2659)]


def glyphs(rng, count=48, height=18):
    """Letter-like shapes: strokes 2 or 3 pixels wide, upright, across and
    round, in a box of the line's height."""
    shapes = []
    for _ in range(count):
        width = int(rng.integers(8, 14))
        g = np.zeros((height, width), bool)
        pen = int(rng.integers(2, 4))
        for stroke in rng.choice(6, size=int(rng.integers(2, 4)), replace=False):
            if stroke < 3:  # upright: left, middle, right
                x = [0, width // 2 - 1, width - pen][stroke]
                g[:, x : x + pen] = True
            else:  # across: top, middle, bottom
                y = [0, height // 2 - 1, height - pen][stroke - 3]
                g[y : y + pen, :] = True
        shapes.append(g)
    return shapes


def page(width, height, rng, shapes):
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    paper = 235 - 40 * (x / width) * (y / height)
    ink = np.zeros((height, width), bool)
    line_height = 30
    for top in range(80, height - 80, line_height):
        left = 80
        while left < width - 200:
            for _ in range(int(rng.integers(2, 9))):
                g = shapes[int(rng.integers(len(shapes)))]
                ink[top : top + g.shape[0], left : left + g.shape[1]] |= g
                left += g.shape[1] + 2
            left += int(rng.integers(10, 16))
    grey = np.where(ink, 40.0, paper) + rng.normal(0, 6, (height, width))
    grey = np.clip(grey, 0, 255).astype(np.uint8)
    tint = np.array([1.0, 0.97, 0.9], np.float32)  # yellowed paper, red first
    return np.clip(grey[..., None] * tint, 0, 255).astype(np.uint8)


def main():
    folder, count = Path(sys.argv[1]), int(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(1)
    shapes = glyphs(rng)
    for i in range(count):
        width, height = SIZES[i % len(SIZES)]
        pixels = page(width, height, rng, shapes)
        with open(folder / f"page{i:02d}.ppm", "wb") as out:
            out.write(b"P6 %d %d 255\n" % (width, height))
            out.write(pixels.tobytes())


if __name__ == "__main__":
    main()
