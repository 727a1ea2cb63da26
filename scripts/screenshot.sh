#!/usr/bin/env bash
# Takes the README's screenshots of the real program, run on an X server of
# its own by the desktop test: docs/window.png shows the window as it opens,
# docs/binarized.png a picture loaded, binarized and shown whole.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF >/dev/null
cmake --build build --target binarizer desktop_test
mkdir -p docs
BINARIZER_SCREENSHOT_DIR="$PWD/docs" build/tests/desktop_test
