#!/usr/bin/env bash
# Builds the program with its message catalogs, nothing else, and starts it;
# its arguments go to the program (scripts/run.sh picture.bmp).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
# The same Release build in build/ as scripts/test.sh makes, with the same
# flags, so that the tests reuse every object built here.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DBINARIZER_TESTS=OFF >/dev/null
cmake --build build --target binarizer
exec build/app/binarizer "$@"
