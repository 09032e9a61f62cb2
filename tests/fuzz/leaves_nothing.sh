#!/bin/sh
# Runs a fuzz target for a number of inputs with a temporary folder of its own, and fails when
# the target leaves anything in it.
#   leaves_nothing.sh TARGET RUNS SEEDS
set -u
tmp=$(mktemp -d) || exit 1
out=$(mktemp -d) || exit 1
TMPDIR=$tmp "$1" -runs="$2" "$out" "$3" >"$out.log" 2>&1
rc=$?
left=$(find "$tmp" -mindepth 1 | wc -l)
[ "$rc" -eq 0 ] || tail -20 "$out.log"
rm -rf "$tmp" "$out" "$out.log"
[ "$left" -eq 0 ] || echo "$left files and folders left behind"
[ "$rc" -eq 0 ] && [ "$left" -eq 0 ]
