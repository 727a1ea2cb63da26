#!/usr/bin/env bash
# Builds the Debian package from the Release build in build/ and checks it:
# lintian, the desktop entry, the AppStream metainfo, the icons, and that the
# font it depends on draws every character the window and the messages show.
# Any fault fails the script; at the end it lists what the package holds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build
rm -f build/binarizer_*.deb
(cd build && cpack -G DEB >/dev/null)
debs=(build/binarizer_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package: cpack made no single package: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}

staged=$(mktemp -d)
trap 'rm -rf "$staged"' EXIT
dpkg-deb -x "$deb" "$staged"

# The characters outside ASCII that the window's captions, its notice and the
# translated messages hold, as a fontconfig charset ("4e8c 503c ...").
shown_characters() {
  python3 - app/Unit1.form.json app/Unit1.cpp po/zh_TW.po <<'PY'
import sys
text = "".join(open(path, encoding="utf-8").read() for path in sys.argv[1:])
print(" ".join(sorted({"%x" % ord(c) for c in text if ord(c) > 0x7f})))
PY
}

# Each font of the Depends field that is installed here must have one font
# file with a glyph for every character shown; one of them must be installed.
check_fonts() {
  local fonts charset covering font checked=0
  fonts=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep 'fonts-' | tr -d ' ' | tr '|' ' ')
  [ -n "$fonts" ] || { echo "package: Depends names no font for the captions" >&2; return 1; }
  charset=$(shown_characters)
  covering=$(fc-list --format='%{file}\n' ":charset=$charset" | sort -u)
  for font in $fonts; do
    dpkg-query -W -f='${Status}' "$font" 2>/dev/null | grep -q 'ok installed' || continue
    checked=$((checked + 1))
    dpkg -L "$font" | grep -qxF -f <(echo "$covering") ||
      { echo "package: no font file of $font draws every character the program shows" >&2; return 1; }
    echo "package: $font draws every character the program shows"
  done
  [ $checked -gt 0 ] || { echo "package: none of the fonts in Depends is installed: $fonts" >&2; return 1; }
}

# The catalog is found for each region of Traditional Chinese, and for none of Simplified.
check_catalogs() {
  local region header
  for region in zh_TW zh_HK zh_MO zh_CN; do
    header=$(LANG=zh_TW.UTF-8 LANGUAGE=$region TEXTDOMAINDIR="$staged/usr/share/locale" gettext -d binarizer "")
    case "$region:$header" in
      zh_CN:) ;;
      zh_CN:*) echo "package: $region finds the Traditional Chinese catalog" >&2; return 1 ;;
      *"Language: zh_TW"*) ;;
      *) echo "package: $region finds no Traditional Chinese catalog" >&2; return 1 ;;
    esac
  done
  echo "package: the catalog is found for zh_TW, zh_HK and zh_MO, not for zh_CN"
}

echo "package: lintian"
lintian --fail-on error,warning --info --pedantic "$deb"
version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-parsechangelog -l packaging/changelog -S Version)" = "$version" ] ||
  { echo "package: packaging/changelog has no entry for version $version" >&2; exit 1; }
echo "package: desktop entry and metainfo"
desktop-file-validate "$staged"/usr/share/applications/*.desktop
appstreamcli validate --pedantic "$staged"/usr/share/metainfo/*.metainfo.xml
echo "package: icons"
app/icons/draw.py --check
echo "package: fonts and catalogs"
check_fonts
check_catalogs

echo "package: $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
dpkg-deb -c "$deb"
