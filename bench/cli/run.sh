#!/usr/bin/env bash
# Times binarize as a batch runs it: 48 pages of 2 to 5 MP to TIFF Group 4
# with -j 15, one page of 24 MP on four CPUs, and the peak memory of -j 4.
#   bench/cli/run.sh [BINARIZE]   (default: build/cli/binarize)
set -euo pipefail
cd "$(dirname "$0")/../.."
program=$(realpath "${1:-build/cli/binarize}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pages" "$work/big"
bench/cli/pages.py "$work/pages" 48 2 5
bench/cli/pages.py "$work/big" 1 24 24

# "wall seconds, peak kB" of the command, from GNU time.
measure() {
  /usr/bin/time -v "$@" 2>"$work/time" >/dev/null
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
              /Maximum resident set size/ { kb = $2 }
              END { printf "%.2f s, peak %.0f MB\n", s, kb / 1024 }' "$work/time"
}

echo "48 pages, 2 to 5 MP, -j 15 -f tiff:    $(measure "$program" -q -j 15 -f tiff -o "$work/out1/" "$work"/pages/*)"
echo "one 24 MP page, taskset -c 0-3:       $(measure taskset -c 0-3 "$program" -q -f tiff -o "$work/out2/" "$work"/big/*)"
echo "48 pages, 2 to 5 MP, -j 4 -f tiff:     $(measure "$program" -q -j 4 -f tiff -o "$work/out3/" "$work"/pages/*)"
du -sh "$work/pages" "$work/out1" | sed 's/^/size: /'
