#!/usr/bin/python3
"""Writes pages for timing binarize: lines of dark strokes on paper lit unevenly,
with noise, half as PNG and half as JPEG files.

    bench/cli/pages.py FOLDER COUNT MIN_MP MAX_MP
"""
import sys

import cv2
import numpy as np


def page(width, height, seed):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    light = 200 + 40 * np.cos(x / width * 2.5) * np.cos(y / height * 1.7)
    grey = light + rng.normal(0, 6, (height, width))
    line = max(height // 60, 12)
    for top in range(line * 2, height - line * 2, line * 2):
        left = width // 12
        while left < width - width // 12:
            word = int(rng.integers(line, line * 6))
            grey[top:top + line, left:left + word] -= rng.integers(90, 150)
            left += word + line // 2
    grey = np.clip(grey, 0, 255).astype(np.uint8)
    tint = np.stack([grey, np.clip(grey.astype(int) + 8, 0, 255).astype(np.uint8), grey], axis=2)
    return tint


def main():
    folder, count, least, most = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    for i in range(count):
        megapixels = least + (most - least) * i / max(count - 1, 1)
        height = int((megapixels * 1e6 * 3 / 4) ** 0.5)
        width = int(height * 4 / 3)
        suffix = "png" if i % 2 == 0 else "jpg"
        cv2.imwrite(f"{folder}/page{i:03d}.{suffix}", page(width, height, i))


if __name__ == "__main__":
    main()
