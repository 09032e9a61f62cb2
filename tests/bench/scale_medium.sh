#!/bin/sh
# scale_medium.sh MEDIUM OUT K: the medium with K-1 more copies of the product's own tree (all
# but the fonts, the system files and the installer) under "Copy 2" ... "Copy K", every file a
# real copy with its dates, so that a copy of the tree does the same work per file as the medium.
set -eu
medium=$1 out=$2 k=$3
rm -rf "$out"
mkdir -p "$out"
cp -a "$medium"/. "$out"/
rm -f "$out/setup" "$out/setup_view.so"
n=2
while [ "$n" -le "$k" ]; do
  copy="$out/Copy $n"
  mkdir "$copy"
  for entry in "$medium"/* ; do
    case ${entry##*/} in
      Fonts|System|setup|setup_view.so) ;;
      *) cp -a "$entry" "$copy"/ ;;
    esac
  done
  n=$((n + 1))
done
