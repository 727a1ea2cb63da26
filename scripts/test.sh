#!/usr/bin/env bash
# Builds everything and runs every check, one step after another: the Release
# build and its tests, every header compiled on its own, the Debian package,
# the build under AddressSanitizer and UndefinedBehaviorSanitizer and its
# tests, the kernels' tests under ThreadSanitizer, and the readers' fuzzers
# for a bounded time, half of it each. Warnings fail the builds. Each step's
# output goes to build/logs/STEP.log (-v shows it too); the last two lines
# say which checks ran and how many tests passed.
#   scripts/test.sh [-v]    BINARIZER_FUZZ_SECONDS (30) sets the fuzzers' time
set -euo pipefail
cd "$(dirname "$0")/.."
verbose=false
case "${1:-}" in
  -v) verbose=true ;;
  "") ;;
  *) echo "usage: scripts/test.sh [-v]" >&2; exit 2 ;;
esac
scripts/setup.sh test

logs=build/logs
fuzz_seconds=${BINARIZER_FUZZ_SECONDS:-30}
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
mkdir -p "$logs"
rm -f "$logs"/*.xml

# Runs a command with its output in the step's log, or also on the terminal.
logged() {
  if $verbose; then "$@" 2>&1 | tee -a "$log"; else "$@" >>"$log" 2>&1; fi
}

# Runs the tests of a build folder, their results kept for the count.
run_tests() {
  logged ctest --test-dir "$1" --output-on-failure -j "$test_jobs" --output-junit "$PWD/$logs/$2.xml"
}

# The steps, in order, each with the name of its check in the verdict; a step
# runs its commands through `logged` and fails at the first that fails.
step_release() {
  logged cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DBINARIZER_TESTS=ON
  logged cmake --build build
  run_tests build release
}

step_headers() {
  logged cmake --build build --target all_verify_interface_header_sets
}

step_package() {
  logged scripts/package.sh
}

step_asan() {
  logged cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBINARIZER_SANITIZE=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  logged cmake --build build-asan
  run_tests build-asan asan
}

# The kernels and their threads, and the readers that decode on them, under
# ThreadSanitizer. The every-colour tests check exactness, which the other
# builds do, and take minutes here; the tests that hold a child's address
# space down cannot run beside the sanitizer's shadow memory, and a fork
# once threads exist is beyond what it can follow.
step_tsan() {
  logged cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBINARIZER_TSAN=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  logged cmake --build build-tsan --target kernel_tests
  logged ctest --test-dir build-tsan -L kernel -E 'EveryColour|AddressSpaceLimit|TooLargeForTheMemoryIsRefused' \
    --output-on-failure -j "$test_jobs" --output-junit "$PWD/$logs/tsan.xml"
}

# The BMP reader's fuzzer, seeded with ../shared/bmpsuite when it is there,
# then ReadPicture's, from PNG, JPEG and TIFF seeds; a finding is kept in
# fuzz/corpus/findings/.
step_fuzz() {
  logged cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBINARIZER_FUZZ=ON -DBINARIZER_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  logged cmake --build build-fuzz --target bmp_fuzz picture_fuzz fuzz_seeds
  local half=$((fuzz_seconds / 2))
  logged fuzz/run.sh build-fuzz/fuzz/bmp_fuzz "$half"
  logged fuzz/run.sh build-fuzz/fuzz/picture_fuzz "$((fuzz_seconds - half))"
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" | sed 's/^/test: fuzz: /' || true
}

steps=(release headers package asan tsan fuzz)
declare -A check=([release]=Release [headers]=headers [package]=package [asan]=ASan+UBSan [tsan]=TSan
  [fuzz]="fuzz $fuzz_seconds s")

# "tests: 878 passed, 0 failed, 2 skipped", over every test run so far.
test_count() {
  local results
  results=("$logs"/*.xml)
  [ -e "${results[0]}" ] || results=()
  python3 - "${results[@]}" <<'EOF'
import sys, xml.etree.ElementTree as tree
passed = failed = skipped = 0
for path in sys.argv[1:]:
    for case in tree.parse(path).getroot().iter("testcase"):
        status = case.get("status")
        if status == "run": passed += 1
        elif status in ("notrun", "disabled"): skipped += 1
        else: failed += 1
print(f"tests: {passed} passed, {failed} failed, {skipped} skipped")
EOF
}

# What each failed test of a step said of its failure, from the step's
# results: the lines that name a failure or a sanitizer's finding and a few
# after each (else its last lines), so that a run whose log is gone still
# tells what broke.
failures() {
  [ -e "$logs/$1.xml" ] || return 0
  python3 - "$logs/$1.xml" <<'EOF'
import re, sys, xml.etree.ElementTree as tree
telling = re.compile(r"FAIL!|Loc: |\[  FAILED  \]|Failure$|Sanitizer|runtime error|SUMMARY:")
for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") in ("run", "notrun", "disabled"):
        continue
    lines = (case.findtext("system-out") or "").splitlines()
    shown = []
    for at, line in enumerate(lines):
        if telling.search(line):
            shown += [n for n in range(at, min(at + 5, len(lines))) if n not in shown]
    print(f"test: {case.get('name')} failed, saying:")
    for n in shown[:40] or range(max(0, len(lines) - 15), len(lines)):
        print("  " + lines[n][:300])
EOF
}

checked() {
  local list
  list=$(printf ', %s' "${done_checks[@]}")
  echo "checked: ${list:2}"
}

done_checks=()
for step in "${steps[@]}"; do
  log=$logs/$step.log
  : >"$log"
  start=$SECONDS
  # Outside a condition, so that the step's own `set -e` stops it at its first failure.
  set +e
  (set -e; "step_$step")
  failed=$?
  set -e
  if [ $failed -ne 0 ]; then
    $verbose || tail -n 30 "$log"
    failures "$step"
    echo "test: the step $step failed after $((SECONDS - start)) s (log: $log)"
    [ ${#done_checks[@]} -eq 0 ] || checked
    test_count
    exit 1
  fi
  done_checks+=("${check[$step]}")
  echo "test: $step passed in $((SECONDS - start)) s"
done
checked
test_count
