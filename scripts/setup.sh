#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those that are missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins
  libgtest-dev libbenchmark-dev libhwy-dev libopencv-imgproc-dev
  libspng-dev libturbojpeg0-dev libjpeg62-turbo-dev libboost-dev
  libopencv-imgcodecs-dev libstb-dev libgdk-pixbuf-2.0-dev
  fonts-noto-cjk
  clang
  xvfb xdotool x11-apps xclip libx11-dev libxcb1-dev openbox
  dpkg-dev lintian desktop-file-utils appstream python3
  qt6-wayland weston
  gettext locales libc-l10n qt6-translations-l10n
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
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"
# The fuzzer's and the sanitizers' runtime must be the one of the clang that is installed.
install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"

# The Traditional Chinese locale, in which the tests check the program's messages.
if ! locale -a | grep -qix 'zh_TW\.utf-\?8'; then
  echo "setup: generating the locale zh_TW.UTF-8"
  run_as_root sed -i -E 's/^# *(zh_TW\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  grep -q '^zh_TW\.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_TW.UTF-8 UTF-8' | run_as_root tee -a /etc/locale.gen >/dev/null
  run_as_root locale-gen >/dev/null
fi
