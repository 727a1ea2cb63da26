#!/usr/bin/env bash
# Builds the Debian package from the Release build in build/ and checks it:
# lintian, the desktop entry, the AppStream metainfo and the icons. Any fault
# fails the script; at the end it lists what the package holds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
rm -f build/binarizer_*.deb
(cd build && cpack -G DEB >/dev/null)
debs=(build/binarizer_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package: cpack made no single package: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}

staged=$(mktemp -d)
trap 'rm -rf "$staged"' EXIT
dpkg-deb -x "$deb" "$staged"

echo "package: lintian"
lintian --fail-on error,warning --info --pedantic "$deb"
version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-parsechangelog -l packaging/changelog -S Version)" = "$version" ] ||
  { echo "package: packaging/changelog has no entry for version $version" >&2; exit 1; }
echo "package: desktop entry and metainfo"
desktop-file-validate "$staged"/usr/share/applications/*.desktop
appstreamcli validate --no-net --pedantic "$staged"/usr/share/metainfo/*.metainfo.xml
# The screenshot is named by its path in the repository, under the address the
# repository is published at: that path must be there.
url=$(sed -n 's/^BINARIZER_REPOSITORY_URL:STRING=//p' build/CMakeCache.txt)
for image in $(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$staged"/usr/share/metainfo/*.metainfo.xml); do
  [ -f "${image#"$url"/}" ] || { echo "package: the metainfo's screenshot $image is not ${image#"$url"/} here" >&2; exit 1; }
done
echo "package: icons"
app/icons/draw.py --check

echo "package: $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends
dpkg-deb -c "$deb"
