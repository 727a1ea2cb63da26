#!/usr/bin/env bash
# Builds the program and the command line binarize with their message
# catalogs, nothing else, and starts the program;
# its arguments go to the program (scripts/run.sh picture.bmp).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
# The same Release build in build/ as scripts/test.sh makes, with the same
# flags, so that the tests reuse every object built here.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DBINARIZER_TESTS=OFF >/dev/null
cmake --build build --target binarizer binarize
exec build/app/binarizer "$@"
