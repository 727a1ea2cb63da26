#!/usr/bin/python3
"""Writes scanned-looking text pages as binary PPM files, for the command
line's benchmark: lines of dark strokes on paper that darkens toward one
corner, with grain. The same seed gives the same pages.

    bench/pages.py FOLDER COUNT    pages of 2, 3, 4 and 5 megapixels in turn
"""
import sys
from pathlib import Path

import numpy as np

# A4's proportions at 2, 3, 4 and 5 megapixels.
SIZES = [(1190, 1683), (1456, 2060), (1682, 2378), (1880, 2659)]


def page(width, height, rng):
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    paper = 235 - 40 * (x / width) * (y / height)
    ink = np.zeros((height, width), bool)
    line_height = 36
    for top in range(80, height - 80, line_height):
        left = 80
        while left < width - 120:
            word = min(int(rng.integers(30, 160)), width - 120 - left)
            strokes = rng.random((18, word)) < 0.35
            ink[top : top + 18, left : left + word] |= strokes
            left += word + int(rng.integers(12, 30))
    grey = np.where(ink, 40.0, paper) + rng.normal(0, 6, (height, width))
    grey = np.clip(grey, 0, 255).astype(np.uint8)
    tint = np.array([1.0, 0.97, 0.9], np.float32)  # yellowed paper, red first
    return np.clip(grey[..., None] * tint, 0, 255).astype(np.uint8)


def main():
    folder, count = Path(sys.argv[1]), int(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(1)
    for i in range(count):
        width, height = SIZES[i % len(SIZES)]
        pixels = page(width, height, rng)
        with open(folder / f"page{i:02d}.ppm", "wb") as out:
            out.write(b"P6 %d %d 255\n" % (width, height))
            out.write(pixels.tobytes())


if __name__ == "__main__":
    main()
