#!/usr/bin/env bash
# Runs the BMP fuzzer for a bounded time: fuzz/run.sh FUZZER SECONDS [libFuzzer options].
# Seeds from the files bmp_seeds (built beside the fuzzer) writes, and from
# ../shared/bmpsuite when it is there (read in place, never copied). Grows
# fuzz/corpus/bmp (git-ignored); a finding is written to fuzz/corpus/findings/
# and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzzer=$1
seconds=$2
shift 2
corpus=fuzz/corpus/bmp
findings=fuzz/corpus/findings
mkdir -p "$corpus" "$findings"
"$(dirname "$fuzzer")/bmp_seeds" fuzz/corpus/seeds
seeds=(fuzz/corpus/seeds)
for dir in ../shared/bmpsuite/good ../shared/bmpsuite/bad; do
  [ -d "$dir" ] && seeds+=("$dir")
done
if [ ${#seeds[@]} -eq 1 ]; then
  echo "fuzz: ../shared/bmpsuite is absent; fuzzing from fuzz/corpus/bmp and the written seeds alone"
fi
exec "$fuzzer" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -max_len=65536 \
  -rss_limit_mb=4096 -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/" "$@"
