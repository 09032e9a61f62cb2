#!/usr/bin/env bash
# Runs the Windows build of the platform contract tests under Wine, on a scratch drive T:
# mapped to a fresh folder: scripts/wine-contract.sh FOLDER-WITH-THE-EXE [GTEST ARGS...]
# The prefix and scratch folders live in $PGSETUP_WINE_DIR (default build/wine).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine/common.sh"
# Without the Windows build there is nothing to run: skipped (ctest's SKIP_RETURN_CODE).
[ -f "$1/platform_contract.exe" ] || { echo "no $1/platform_contract.exe: skipped"; exit 77; }
programs=$(cd "$1" && pwd)
shift
work=${PGSETUP_WINE_DIR:-$here/../build/wine}
mkdir -p "$work"
work=$(cd "$work" && pwd)
wine_template "$work/$WINE_TEMPLATE"

run=$(mktemp -d "$work/contract-XXXXXX")
wine_own_folder "$run"
wine_own_folder "$run/tmp"
wine_prefix "$work/$WINE_TEMPLATE" "$run/prefix"
wine_own_folder "$run/programs"
cp "$programs/platform_contract.exe" "$programs/pgcontract.dll" "$run/programs/"
chown -R "$(wine_user):" "$run/programs"
wine_map_drive "$run/prefix" p "$run/programs"
wine_own_folder "$run/drive_t"
wine_map_drive "$run/prefix" t "$run/drive_t"

status=0
wine_run "$run/prefix" "$run/output.txt" PGCONTRACT_DRIVE=T: 'P:\platform_contract.exe' "$@" ||
    status=$?
cat "$run/output.txt"
[ "$status" -eq 0 ] && rm -rf "$run"
exit "$status"
