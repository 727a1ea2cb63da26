#!/usr/bin/python3
"""Renders degraded pages with their ground truth, for scoring page methods.

    render_pages.py OUT [COUNT]

writes OUT/original/N.png (the degraded page) and OUT/gt/N.png (its ink in
black on white) for N from 1 to COUNT (6 by default). Each page is lines of
random words, then one or more of the faults of old and photographed pages:
light falling off across the page, stains, ink faded in places, the text of
the other side showing through, blur and sensor noise. The same COUNT gives
the same pages.
"""
import os
import sys

import cv2
import numpy as np

LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
FONTS = [cv2.FONT_HERSHEY_SIMPLEX, cv2.FONT_HERSHEY_COMPLEX, cv2.FONT_HERSHEY_TRIPLEX,
         cv2.FONT_HERSHEY_SCRIPT_SIMPLEX, cv2.FONT_HERSHEY_DUPLEX]


def text_mask(rng, width, height):
    """Ink coverage 0..1 of lines of random words."""
    mask = np.zeros((height, width), np.uint8)
    font = FONTS[rng.integers(len(FONTS))]
    scale = rng.uniform(0.8, 1.6) * width / 1200
    thickness = max(1, int(round(scale * rng.uniform(1.2, 2.5))))
    line = int(45 * scale) + 8
    for y in range(line + 20, height - 20, line):
        x = 30
        while x < width - 150:
            word = "".join(rng.choice(list(LETTERS), rng.integers(2, 9)))
            (w, _), _ = cv2.getTextSize(word, font, scale, thickness)
            cv2.putText(mask, word, (x, y), font, scale, 255, thickness, cv2.LINE_AA)
            x += w + int(20 * scale) + 5
    return mask.astype(np.float32) / 255


def blobs(rng, width, height, count, size):
    field = np.zeros((height, width), np.float32)
    for _ in range(count):
        centre = (int(rng.integers(width)), int(rng.integers(height)))
        axes = (int(rng.uniform(0.3, 1) * size), int(rng.uniform(0.3, 1) * size))
        cv2.ellipse(field, centre, axes, float(rng.uniform(0, 180)), 0, 360, float(rng.uniform(0.4, 1)), -1)
    return cv2.GaussianBlur(field, (0, 0), size / 4)


def degrade(rng, ink, kind):
    height, width = ink.shape
    yy, xx = np.mgrid[0:height, 0:width].astype(np.float32)
    paper = np.full((height, width), rng.uniform(200, 235), np.float32)
    ink_level = np.full((height, width), rng.uniform(20, 60), np.float32)
    if "light" in kind:  # light falling off towards one corner, and a spine's shadow
        cx, cy = rng.uniform(0, width), rng.uniform(0, height)
        falloff = np.hypot(xx - cx, yy - cy) / np.hypot(width, height)
        paper *= 1 - 0.6 * falloff
        paper *= 1 - 0.45 * np.exp(-((xx - rng.uniform(0, 0.2) * width) / (0.06 * width)) ** 2)
    if "stain" in kind:
        paper *= 1 - 0.35 * blobs(rng, width, height, 6, width / 8)
    if "faded" in kind:  # ink that kept only part of its darkness in places
        fade = blobs(rng, width, height, 8, width / 6)
        ink_level = ink_level + (paper - ink_level) * 0.65 * np.clip(fade, 0, 1)
    page = paper * (1 - ink) + np.minimum(ink_level, paper) * ink
    if "bleed" in kind:  # the other side's text, mirrored and faint
        other = cv2.GaussianBlur(text_mask(rng, width, height)[:, ::-1], (0, 0), 1.5)
        page *= 1 - 0.25 * other * (1 - ink)
    page = cv2.GaussianBlur(page, (0, 0), 0.8)
    page += rng.normal(0, 6, page.shape)
    tint = np.array([rng.uniform(0.75, 0.95), rng.uniform(0.9, 1.0), 1.0], np.float32)  # blue, green, red
    return np.clip(page[:, :, None] * tint, 0, 255).astype(np.uint8)


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 6
    kinds = ["light", "stain", "faded", "bleed", "light stain faded", "light bleed stain"]
    os.makedirs(os.path.join(out, "original"), exist_ok=True)
    os.makedirs(os.path.join(out, "gt"), exist_ok=True)
    for n in range(1, count + 1):
        rng = np.random.default_rng(n)
        width, height = int(rng.integers(900, 1600)), int(rng.integers(900, 1400))
        ink = text_mask(rng, width, height)
        page = degrade(rng, ink, kinds[(n - 1) % len(kinds)])
        cv2.imwrite(os.path.join(out, "original", f"{n}.png"), page)
        cv2.imwrite(os.path.join(out, "gt", f"{n}.png"), np.where(ink >= 0.5, 0, 255).astype(np.uint8))


if __name__ == "__main__":
    main()
