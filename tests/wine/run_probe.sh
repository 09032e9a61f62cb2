#!/usr/bin/env bash
# Runs template_probe.exe under Wine on a module's dialog templates with a script of runs:
#   bash tests/wine/run_probe.sh PROBE.EXE MODULE SCRIPT OUT
# and writes what the real dialog manager made of them to OUT. The module is only read (its
# templates and icons); a fresh copy of the booted template prefix is used and removed.
# Exit code 77 (skipped) when Wine is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/scripts/wine/common.sh"
[ $# -eq 4 ] || { echo "usage: run_probe.sh PROBE.EXE MODULE SCRIPT OUT" >&2; exit 2; }
probe=$1 module=$2 script=$3 out=$4
[ -x "$WINE_LOADER" ] || { echo "run_probe: no Wine" >&2; exit 77; }

work=${PGSETUP_WINE_DIR:-$root/build/wine}
mkdir -p "$work"
work=$(cd "$work" && pwd)
wine_template "$work/template"
run=$(mktemp -d "$work/templates-XXXXXX")
trap 'rm -rf "$run"' EXIT
wine_own_folder "$run"
wine_own_folder "$run/tmp"
wine_prefix "$work/template" "$run/prefix"
mkdir -p "$run/p"
cp "$probe" "$run/p/template_probe.exe"
cp "$module" "$run/p/module.exe"
cp "$script" "$run/p/script.txt"
wine_own_folder "$run/p"
wine_map_drive "$run/prefix" p "$run/p"
status=0
wine_run "$run/prefix" "$run/log.txt" 'P:\template_probe.exe' 'P:\out.txt' 'P:\module.exe' \
  'P:\script.txt' || status=$?
if [ ! -f "$run/p/out.txt" ]; then
  echo "run_probe: the probe wrote nothing (exit $status)" >&2
  cat "$run/log.txt" >&2
  exit 1
fi
cp "$run/p/out.txt" "$out"
[ "$status" -eq 0 ] || { echo "run_probe: the probe ended with $status" >&2; cat "$run/log.txt" >&2; }
exit "$status"
