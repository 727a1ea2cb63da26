#!/usr/bin/env bash
# Takes the README's screenshots of the real program, each on an X server of
# its own: the desktop test's, under a window manager, as users see it
# (docs/window.png the window as it opens, docs/binarized.png a picture
# loaded, binarized and shown whole, docs/window@2x.png the window as it opens
# at QT_SCALE_FACTOR=2), and docs/dialog.png, the file dialog with its preview
# in Traditional Chinese.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBINARIZER_TESTS=ON >/dev/null
cmake --build build --target binarizer desktop_test dialog_screenshot
mkdir -p docs
BINARIZER_SCREENSHOT_DIR="$PWD/docs" build/tests/desktop_test
build/tests/dialog_screenshot build/app/binarizer docs/dialog.png
