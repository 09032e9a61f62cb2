#!/usr/bin/env bash
# Makes the README's pictures of the stand-in's windows in docs/pictures/, on a fresh machine
# root of its own: the demo's install (scripts/demo-wizard.sh: every page, the Create question
# included), Confirm details with a folder of 42 characters without a blank, then the demo's
# uninstall (scripts/demo-uninstall.sh).
#   bash scripts/readme-pictures.sh         (builds the default preset's medium first)
# The pictures of the Windows pages under Wine come from scripts/wine-pictures.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target sample_medium -j "$(nproc)"
build=$PWD/build/default

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PGSETUP_MACHINE=$work/machine

# Confirm details with a long folder first: the run ends there, and the machine stays fresh
# for the install, whose Create question comes only when the folder is missing.
cat >"$work/long.script" <<'SCRIPT'
expect-page 101
click 1001
expect-page 106
type 1003 C:\Pelm\Pageglow_Installation_Folder_Name1
click 1001
expect-page 107
wait-text 1009 C:\Pelm\Pageglow_Installation_Folder_Name1
SCRIPT
echo "shot $work/3-confirm-long-folder.png" >>"$work/long.script"
echo "close" >>"$work/long.script"
source scripts/demo-common.sh
run_offscreen "The walk to Confirm details with a long folder" "$build/medium/setup" "$work/long.script"

PGSETUP_PICTURES=$work/install bash scripts/demo-wizard.sh "$build" >/dev/null
PGSETUP_PICTURES=$work/uninstall bash scripts/demo-uninstall.sh "$build" >/dev/null

mkdir -p docs/pictures
cp "$work/3-confirm-long-folder.png" "$work"/install/*.png "$work"/uninstall/*.png docs/pictures/
echo "readme-pictures: docs/pictures/ now holds:"
ls -1 docs/pictures/*.png | sed 's/^/  /'
