#!/usr/bin/python3
"""Binarizes every page of a folder with the local methods users reach for
elsewhere, for page_quality to score beside this program's own:

    anchors.py PAGES OUT

writes OUT/sauvola/NAME.png (scikit-image's threshold_sauvola, window 25,
k 0.2) and OUT/wolf/NAME.png (OpenCV contrib's niBlackThreshold with
BINARIZATION_WOLF, window 51, k 0.5) for each page NAME.*, both on OpenCV's
grey conversion of the page.
"""
import os
import sys

import cv2
import numpy as np
from skimage.filters import threshold_sauvola


def sauvola(grey):
    return np.where(grey > threshold_sauvola(grey, window_size=25, k=0.2), 255, 0).astype(np.uint8)


def wolf(grey):
    return cv2.ximgproc.niBlackThreshold(grey, 255, cv2.THRESH_BINARY, 51, 0.5,
                                         binarizationMethod=cv2.ximgproc.BINARIZATION_WOLF)


def main():
    pages, out = sys.argv[1], sys.argv[2]
    methods = {"sauvola": sauvola, "wolf": wolf}
    for name in methods:
        os.makedirs(os.path.join(out, name), exist_ok=True)
    for page in sorted(os.listdir(pages)):
        grey = cv2.imread(os.path.join(pages, page), cv2.IMREAD_GRAYSCALE)
        stem = os.path.splitext(page)[0]
        for name, method in methods.items():
            cv2.imwrite(os.path.join(out, name, stem + ".png"), method(grey))


if __name__ == "__main__":
    main()
