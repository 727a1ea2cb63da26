#!/usr/bin/env bash
# Runs a fuzzer for a bounded time: fuzz/run.sh FUZZER SECONDS [libFuzzer options].
# FUZZER is build-dir/fuzz/bmp_fuzz (the BMP reader) or .../picture_fuzz
# (ReadPicture, from PNG, JPEG and TIFF seeds). Seeds from the files fuzz_seeds
# (built beside the fuzzer) writes for its kind, and for the BMP reader from
# ../shared/bmpsuite when it is there (read in place, never copied). Grows
# fuzz/corpus/KIND (git-ignored); a finding is written to fuzz/corpus/findings/
# and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzzer=$1
seconds=$2
shift 2
kind=$(basename "$fuzzer" _fuzz)
corpus=fuzz/corpus/$kind
findings=fuzz/corpus/findings
mkdir -p "$corpus" "$findings"
"$(dirname "$fuzzer")/fuzz_seeds" fuzz/corpus/seeds
seeds=(fuzz/corpus/seeds/"$kind")
if [ "$kind" = bmp ]; then
  for dir in ../shared/bmpsuite/good ../shared/bmpsuite/bad; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  if [ ${#seeds[@]} -eq 1 ]; then
    echo "fuzz: ../shared/bmpsuite is absent; fuzzing from fuzz/corpus/bmp and the written seeds alone"
  fi
fi
exec "$fuzzer" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -max_len=65536 \
  -rss_limit_mb=4096 -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/$kind-" "$@"
