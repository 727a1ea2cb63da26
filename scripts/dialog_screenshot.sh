#!/usr/bin/env bash
# Takes docs/dialog.png, the README's picture of the file dialog with its
# preview, from the real program in Traditional Chinese on an Xvfb of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBINARIZER_TESTS=ON >/dev/null
cmake --build build --target binarizer dialog_screenshot
mkdir -p docs
build/tests/dialog_screenshot build/app/binarizer docs/dialog.png
