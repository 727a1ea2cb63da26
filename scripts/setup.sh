#!/usr/bin/env bash
# Installs the Debian packages a command needs, and only those that are missing:
#   scripts/setup.sh run    building and running the program
#   scripts/setup.sh test   that, and the tests, benchmarks, fuzzer and package checks
#   scripts/setup.sh bench  that, and the tools the benchmarks measure against
set -euo pipefail

# Building the program and running it on a desktop, with its captions' glyphs
# and the texts of Qt and of the C library in the user's language.
run_packages=(
  g++ cmake ninja-build pkg-config gettext
  qt6-base-dev qt6-qpa-plugins libx11-dev libxcb1-dev
  libhwy-dev libspng-dev libisal-dev libturbojpeg0-dev libjpeg62-turbo-dev libboost-dev
  libtiff-dev
  fonts-noto-cjk qt6-wayland qt6-translations-l10n libc-l10n
)
# The tests and benchmarks, the sanitizer and fuzz builds (clang), the X and
# Wayland sessions the desktop tests start, and the package's checks.
test_packages=(
  libgtest-dev libbenchmark-dev
  libopencv-imgproc-dev libopencv-imgcodecs-dev libstb-dev libgdk-pixbuf-2.0-dev
  clang
  xvfb xdotool x11-apps xclip openbox weston
  dpkg-dev lintian desktop-file-utils appstream fontconfig python3
  locales
  parallel
  libtiff-tools
)

# What the command line's and the local thresholds' benchmarks compare with
# (bench/cli_bench.sh, bench/local_peers.py, bench/quality/anchors.py): the
# tools people run on batches of pages, and the Python libraries with
# Sauvola's and Wolf's thresholds. Not needed by the tests.
bench_packages=(
  imagemagick
  graphicsmagick
  python3-numpy
  python3-opencv
  python3-skimage
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

run_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=() p
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  run_as_root apt-get update -qq
  run_as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The Traditional Chinese locale, in which the tests check the program's messages.
generate_test_locale() {
  locale -a | grep -qix 'zh_TW\.utf-\?8' && return
  echo "setup: generating the locale zh_TW.UTF-8"
  run_as_root sed -i -E 's/^# *(zh_TW\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  grep -q '^zh_TW\.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_TW.UTF-8 UTF-8' | run_as_root tee -a /etc/locale.gen >/dev/null
  run_as_root locale-gen >/dev/null
}

case "${1:-}" in
  run)
    install_missing "${run_packages[@]}"
    ;;
  test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    # The fuzzer's and the sanitizers' runtime must be the one of the clang that is installed.
    install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
    generate_test_locale
    ;;
  bench)
    "$0" test
    install_missing "${bench_packages[@]}"
    ;;
  *)
    echo "usage: scripts/setup.sh run|test|bench" >&2
    exit 2
    ;;
esac
