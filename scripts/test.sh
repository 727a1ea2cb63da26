#!/usr/bin/env bash
# Builds everything and runs every test: once as released, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. Warnings fail these builds
# (a user's build only shows them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build --target all all_verify_interface_header_sets
ctest --test-dir build --output-on-failure -j "$jobs"
scripts/package.sh # the Debian package of this build, checked

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBINARIZER_SANITIZE=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The BMP reader's fuzzer, built with clang++ and libFuzzer, for a bounded run
# seeded with ../shared/bmpsuite when it is there; a finding fails the run.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBINARIZER_FUZZ=ON -DBINARIZER_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-fuzz --target bmp_fuzz bmp_seeds
fuzz/run.sh build-fuzz/fuzz/bmp_fuzz "${BINARIZER_FUZZ_SECONDS:-30}" 2>build-fuzz/fuzz-run.log || {
  tail -n 60 build-fuzz/fuzz-run.log
  echo "test: the BMP fuzzer found a problem; the input is in fuzz/corpus/findings/ (log: build-fuzz/fuzz-run.log)"
  exit 1
}
grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' build-fuzz/fuzz-run.log || true
