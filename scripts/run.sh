#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
if [ ! -x build/app/binarizer ]; then
  echo "run: the program has no window yet; the library and its tests are built in build/"
  exit 0
fi
exec build/app/binarizer "$@"
