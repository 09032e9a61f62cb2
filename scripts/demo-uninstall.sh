#!/usr/bin/env bash
# The installed product's uninstaller without a display: UnInstall.exe in the saved install
# folder of the default machine root ($PGSETUP_MACHINE, else ~/.local/share/pgsetup/machine)
# runs under Qt's offscreen view, walked by a scripted user who clicks Remove and then OK, and
# saves a picture of its two windows. Then it shows what the removal left behind. The pictures go
# to a folder that holds this run's alone: $PGSETUP_PICTURES, else <build>/uninstall-pictures.
#   bash scripts/demo-uninstall.sh [BUILD_DIR]      (default: build/default)
# With a display the uninstaller is the same program: run it yourself (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(readlink -f "${1:-build/default}")
source scripts/demo-common.sh

target=$(saved_install_dir)
[ -n "$target" ] || target=$default_target
target_host=$(host_path "$target" || true)
uninstaller=""
[ -z "$target_host" ] || uninstaller=$(host_path "$target\\UnInstall.exe")
if [ -z "$uninstaller" ]; then
  echo "No UnInstall.exe in $target on the machine $root: install first (bash scripts/run-wizard.sh)" >&2
  exit 1
fi

pictures=${PGSETUP_PICTURES:-$build/uninstall-pictures}
rm -f "$pictures"/*.png
mkdir -p "$pictures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The uninstaller's question shows the folder as the uninstall file names it, which may differ
# in letter case from the saved one: the walk waits for the question's page alone.
cat >"$work/demo.script" <<SCRIPT
expect-page 201
shot $pictures/7-uninstall-confirm.png
click 2002
expect-page 202
wait-text 1010 Removing
shot $pictures/8-uninstall-progress.png
answer OK
SCRIPT

echo "No display: running $uninstaller under the offscreen view: Remove, then OK."
echo "Machine root: $root"
run_offscreen "The uninstall demo" "$uninstaller" "$work/demo.script"

echo
echo "=== What the removal left behind"
if [ -n "$(host_path "$target" || true)" ]; then
  echo "Install folder:  $target still holds $(find "$(host_path "$target")" -mindepth 1 | wc -l) entries"
else
  echo "Install folder:  $target is gone"
fi
group_host=$(host_path 'C:\WINDOWS\Start Menu\Programs\Pelm PageGlow' || true)
echo "Links:           $([ -n "$group_host" ] && echo "the group is still there" || echo "the group is gone")"
saved=$(saved_install_dir)
echo "InstallDir:      ${saved:-(none)}   ($root/user.reg)"
echo
echo "Pictures of its windows: $pictures"
(cd "$pictures" && ls -1 -- *.png) | sed 's/^/  /'
