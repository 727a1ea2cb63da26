#!/usr/bin/env bash
# Builds the program and starts it; the program reads no command line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF >/dev/null
cmake --build build
exec build/app/binarizer
