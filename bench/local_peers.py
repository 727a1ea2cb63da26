#!/usr/bin/python3
"""Sauvola's threshold of OpenCV (contrib's ximgproc) and of scikit-image on
one page, for local_bench to set beside its own: reads the page's luminance
(WIDTH x HEIGHT bytes, one a pixel) from FILE and prints, for each library it
finds, its name and the median milliseconds of RUNS runs (window 31, k 0.34),
on as many threads as the process may use."""
import os
import sys
import time


def median_ms(run, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        run()
        times.append((time.perf_counter() - start) * 1000)
    return sorted(times)[len(times) // 2]


def main():
    path, width, height, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    import numpy
    page = numpy.fromfile(path, dtype=numpy.uint8).reshape(height, width)
    threads = len(os.sched_getaffinity(0))
    try:
        import cv2
        cv2.setNumThreads(threads)
        run = lambda: cv2.ximgproc.niBlackThreshold(page, 255, cv2.THRESH_BINARY, 31, 0.34,
                                                   binarizationMethod=cv2.ximgproc.BINARIZATION_SAUVOLA, r=128)
        print("opencv", median_ms(run, runs), flush=True)
    except (ImportError, AttributeError):
        pass
    try:
        from skimage.filters import threshold_sauvola
        run = lambda: page > threshold_sauvola(page, window_size=31, k=0.34, r=128)
        print("skimage", median_ms(run, runs), flush=True)
    except ImportError:
        pass


main()
