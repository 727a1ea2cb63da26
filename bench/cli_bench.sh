#!/usr/bin/env bash
# The command line beside the tools people run on batches of pages today, all
# on the same cores, in one run that takes each in turn (ROUNDS times, the
# median kept):
#   1. 48 scanned-looking pages of 2 to 5 megapixels (PNG) to TIFF with CCITT
#      Group 4: binarize -j CORES, against ImageMagick's and GraphicsMagick's
#      convert under GNU parallel -j CORES, one file a process as users run
#      them; binarize should make at least 3 times their pages a second.
#   2. One 24-megapixel page (a 24-bit BMP, to PBM) on 4 cores, against the
#      time load_bench takes to load it and binarize_bench to binarize it on
#      the same 4 cores: at most 1.3 times that. Beside it, the page's own
#      time from its report and a process that only starts and ends: the
#      benchmarks load into memory kept from run to run, while a process
#      has the system map and clear every page of its picture first.
#   3. The peak memory of binarize -j 4 on the pages, against 4 times the
#      largest page's picture and result (24 bits a pixel each) plus 32 MB.
# Needs a Release build with the benchmarks (scripts/test.sh makes one);
# installs ImageMagick, GraphicsMagick and numpy where they are missing.
#   bench/cli_bench.sh [BUILD-FOLDER]     CORES (default: all), ROUNDS (3)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench
build=${1:-build}
cores=${CORES:-$(nproc)}
rounds=${ROUNDS:-3}
binarize=$PWD/$build/cli/binarize
# In memory where the system has it: binarize syncs each file it writes
# (an output is whole or absent, even after a crash) and the other tools do
# not, so on a disk the figures would measure its journal.
work=$(mktemp -d -p "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT
on_cores() { taskset -c "0-$(($1 - 1))" "${@:2}"; }

make_pages() {
  bench/pages.py "$work/ppm" 48
  mkdir -p "$work/pages"
  parallel -j "$cores" convert {} "$work/pages/{/.}.png" ::: "$work"/ppm/*.ppm
  rm -r "$work/ppm"
}

# Seconds that a command takes, its output folder emptied first.
seconds() {
  rm -rf "$work/out" && mkdir "$work/out"
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

run_binarize() { on_cores "$cores" "$binarize" -q -j "$cores" -m global -t 127 -f tiff -o "$work/out" "$work"/pages/*.png; }
# One thread each, as under parallel each process has a core of its own.
run_magick() {
  MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 on_cores "$cores" parallel -j "$cores" \
    "$@" {} -colorspace Gray -threshold 50% -type bilevel -compress Group4 "$work/out/{/.}.tif" ::: "$work"/pages/*.png
}
run_imagemagick() { run_magick convert; }
run_graphicsmagick() { run_magick gm convert; }

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

batch_table() {
  local tool t
  declare -A times
  for _ in $(seq "$rounds"); do
    for tool in binarize imagemagick graphicsmagick; do
      t=$(seconds "run_$tool")
      times[$tool]+="$t "
    done
  done
  echo "| 48 pages to TIFF G4, $cores cores | seconds | pages a second | binarize's × |"
  echo "|---|---|---|---|"
  local ours
  ours=$(tr ' ' '\n' <<<"${times[binarize]}" | grep . | median)
  for tool in binarize imagemagick graphicsmagick; do
    t=$(tr ' ' '\n' <<<"${times[$tool]}" | grep . | median)
    printf '| %s | %.2f | %.1f | %.2f |\n' "$tool" "$t" "$(echo "48 / $t" | bc -l)" "$(echo "$t / $ours" | bc -l)"
  done
  echo "(target: binarize's × at least 3 for both)"
}

# The median real time, in ms, of the benchmarks a filter picks.
# The benchmarks print notes of their own on standard output, so the figures
# are taken from a file.
bench_ms() {
  on_cores 4 "$build/bench/$1" --benchmark_filter="$2" --benchmark_repetitions="$rounds" \
    --benchmark_out="$work/bench.json" --benchmark_out_format=json >/dev/null 2>&1
  python3 -c 'import json, sys
all = json.load(sys.stdin)["benchmarks"]
runs = [b for b in all if b.get("aggregate_name") == "median"] or all  # one round has no median
print(runs[0]["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[runs[0]["time_unit"]])' <"$work/bench.json"
}

big_page_table() {
  /usr/bin/python3 - "$work/big.bmp" <<'EOF'
import sys, numpy as np
w, h = 6000, 4000
rng = np.random.default_rng(2)
px = rng.integers(0, 256, (h, w, 3), dtype=np.uint8)
header = b"BM" + (54 + w * h * 3).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
info = (40).to_bytes(4, "little") + w.to_bytes(4, "little") + (-h).to_bytes(4, "little", signed=True)
info += (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(24)
open(sys.argv[1], "wb").write(header + info + px.tobytes())
EOF
  local t ours load kernel job jobs
  for _ in $(seq "$rounds"); do
    t=$(seconds on_cores 4 "$binarize" -q -m global -t 127 -o "$work/out/big.pbm" --report "$work/big.json" "$work/big.bmp")
    ours+="$t "
    job=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["milliseconds"])' "$work/big.json")
    jobs+="$job "
  done
  ours=$(tr ' ' '\n' <<<"$ours" | grep . | median)
  job=$(tr ' ' '\n' <<<"$jobs" | grep . | median)
  load=$(bench_ms load_bench '6000x4000 24-bit BMP \(TPicture\)')
  kernel=$(bench_ms binarize_bench '^BinarizeBitmap/6000x4000')
  echo
  echo "| one 24 MP page, 4 cores | ms |"
  echo "|---|---|"
  printf '| binarize, to PBM, the whole process | %.1f |\n' "$(echo "$ours * 1000" | bc -l)"
  printf '| the page alone, from its report (read, binarize, write) | %.1f |\n' "$job"
  printf '| binarize --version, the process alone | %.1f |\n' "$(echo "$(seconds on_cores 4 "$binarize" --version) * 1000" | bc -l)"
  printf '| load (load_bench) + kernel (binarize_bench) | %.1f + %.1f |\n' "$load" "$kernel"
  printf '| binarize / (load + kernel) | %.2f (target at most 1.3) |\n' "$(echo "$ours * 1000 / ($load + $kernel)" | bc -l)"
}

memory_table() {
  rm -rf "$work/out" && mkdir "$work/out"
  local kb
  kb=$( { /usr/bin/time -f %M "$binarize" -q -j 4 -f tiff -o "$work/out" "$work"/pages/*.png; } 2>&1 | tail -1)
  local limit=$(((4 * 2 * 1880 * 2659 * 3) / 1024 + 32 * 1024))
  echo
  echo "| binarize -j 4, peak memory | MB |"
  echo "|---|---|"
  printf '| measured | %d |\n| 4 × (picture + result) + 32 MB | %d |\n' $((kb / 1024)) $((limit / 1024))
}

make_pages
batch_table
big_page_table
memory_table
