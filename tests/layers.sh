#!/usr/bin/env bash
# Checks the project's includes: each layer includes only its own headers and
# those of the layers it may use, and no two units (a header and its source
# file) include each other, however far round.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A may_use=(
  [core]=""
  [imaging]="core"
  [formats]="core"
  [window]="core imaging"
  [app]="core imaging formats window"
  [cli]="core imaging formats"
)

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for layer in "${!may_use[@]}"; do
  [ -d "$layer" ] || continue # a layer still to come
  while read -r file; do
    unit=${file%.*}
    echo "$unit $unit" >>"$edges"
    while read -r included; do
      folder=${included%%/*}
      [ -n "${may_use[$folder]+set}" ] || continue # not one of ours: hwy/highway.h
      if [ "$folder" != "$layer" ] && [[ " ${may_use[$layer]} " != *" $folder "* ]]; then
        echo "layers: $file includes $included, but $layer may use only: ${may_use[$layer]:-nothing}"
        status=1
      fi
      echo "$unit ${included%.*}" >>"$edges"
    done < <(sed -nE 's/^#include "([a-z]+\/[^"]+)".*/\1/p' "$file")
  done < <(find "$layer" -name '*.h' -o -name '*.cpp' | sort)
done
if ! tsort "$edges" >/dev/null 2>"$edges.loop"; then
  echo "layers: units include each other in a circle:"
  cat "$edges.loop"
  status=1
fi
rm -f "$edges.loop"
[ $status -eq 0 ] && echo "layers: every include goes down a layer or stays in its own, with no circle"
exit $status
