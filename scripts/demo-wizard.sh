#!/usr/bin/env bash
# The wizard without a display: the setup of a build's sample medium runs under Qt's offscreen
# view, walked by a scripted user who gives the default answers (Next, Next, Install, Yes to
# the Create question when the folder is missing, Exit) and saves a picture of every page.
# Then it shows what the install left behind on the machine. The pictures go to a folder that
# holds this run's alone: $PGSETUP_PICTURES, else <build>/pictures.
#   bash scripts/demo-wizard.sh [BUILD_DIR]      (default: build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(readlink -f "${1:-build/default}")
setup=$build/medium/setup
[ -x "$setup" ] || { echo "No setup at $setup: build first (bash scripts/run-wizard.sh)" >&2; exit 1; }
source scripts/demo-common.sh

# The pictures (PNG files) in the folder are this run's alone (PGSETUP_PICTURES, else
# <build>/pictures): the old ones go first.
pictures=${PGSETUP_PICTURES:-$build/pictures}
rm -f "$pictures"/*.png
mkdir -p "$pictures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The folder the Target folder page will show: the saved one while it exists (the page keeps
# 99 characters of it), else the default. The Create question comes only when it is missing.
target=$(saved_install_dir)
if [ -z "$target" ] || [ -z "$(host_path "$target")" ]; then target=$default_target; fi
target=${target:0:99}
create_step="# the folder exists: no Create question"
[ -n "$(host_path "$target")" ] || create_step="answer Yes"

# Names the status line shows as the run goes, in the order of the walk, so that no single
# wait of the scripted user is long: the folders of the template tree.
milestones=()
while IFS= read -r name; do
  milestones+=("wait-text 1012 $name")
done < <(find "$build/medium/MoreTemplates" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' |
         LC_ALL=C sort -f)
half=$(( ${#milestones[@]} / 2 ))

{
  echo "expect-page 101"
  echo "shot $pictures/1-welcome.png"
  echo "click 1001"
  echo "expect-page 106"
  echo "shot $pictures/2-target-folder.png"
  echo "click 1001"
  echo "expect-page 107"
  echo "shot $pictures/3-confirm-details.png"
  echo "click 1007"
  if [ "$create_step" = "answer Yes" ]; then
    echo "shot $pictures/4-create-question.png"
  fi
  echo "$create_step"
  echo "expect-page 108"
  printf '%s\n' "${milestones[@]:0:$half}"
  echo "shot $pictures/5-progress.png"
  printf '%s\n' "${milestones[@]:$half}"
  echo "expect-page 109"
  echo "shot $pictures/6-install-complete.png"
  echo "click 1014"
} >"$work/demo.script"

echo "No display: running the wizard under the offscreen view with the default answers."
echo "Machine root: $root"
run_offscreen "The demo run" "$setup" "$work/demo.script"

target_host=$(host_path "$target")
group='C:\WINDOWS\Start Menu\Programs\Pelm PageGlow'
group_host=$(host_path "$group")
echo
echo "=== What the install left behind"
echo "Target folder:   $target"
echo "                 $target_host"
echo "Placed there:    $(find "$target_host" -type f ! -name PG.UNI | wc -l) files," \
     "$(find "$target_host" -mindepth 1 -type d | wc -l) folders"
echo "Links:           $group"
for link in "$group_host"/*.lnk; do
  # The target path is the link's only string: the 8-bit text after the LinkInfo header.
  echo "                 $(basename "$link")  ->  $(strings -n 6 "$link" | head -n 1)"
done
uni=$target_host/PG.UNI
echo "PG.UNI:          $(stat -c %s "$uni") bytes, $(grep -c 'UnInstall Infomation' "$uni") block(s); it begins:"
head -n 6 "$uni" | tr -d '\r' | sed 's/^/                 /'
echo "InstallDir:      $(saved_install_dir)   (HKEY_CURRENT_USER\\Software\\Pelm\\Pageglow\\Startup, $root/user.reg)"
echo
echo "Pictures of every page: $pictures"
(cd "$pictures" && ls -1 -- *.png) | sed 's/^/  /'
echo
echo "To uninstall the same way: bash scripts/demo-uninstall.sh"
echo "To watch the wizard live instead, on a VNC screen that only this machine can reach:"
echo "  bash scripts/run-wizard.sh --live      # then connect a viewer to localhost:5900"
