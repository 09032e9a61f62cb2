#!/usr/bin/env bash
# Pictures of the real Windows pages under Wine: runs build/windows/medium/setup.exe on an X
# server of its own (Xvfb) in a Wine desktop of 1024 x 768, walked through a default install by
# walk_pages.exe, and saves a PNG of the screen at every page in build/windows/pictures/; on the
# way it shows Confirm details once with a folder of 42 characters without a blank, or the folder
# PGSETUP_LONG_FOLDER names. PGSETUP_WINE_VERSION (win95, win98, nt40, ...) is the Windows
# version Wine reports; PGSETUP_WINE_ARCH=win32 runs it on a 32-bit machine.
#   bash scripts/wine-pictures.sh [BUILD_DIR]     (default build/windows; installs xvfb, imagemagick)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine/common.sh"
build=$(cd "${1:-$here/../build/windows}" && pwd)
source "$here/apt-install-missing.sh"
install_missing xvfb imagemagick  # Xvfb, convert
[ -f "$build/medium/setup.exe" ] && [ -f "$build/tools/walk_pages/walk_pages.exe" ] ||
  { echo "wine-pictures: build the windows preset first" >&2; exit 1; }

work=${PGSETUP_WINE_DIR:-$here/../build/wine}
mkdir -p "$work"
work=$(cd "$work" && pwd)
wine_template "$work/$WINE_TEMPLATE"
run=$(mktemp -d "$work/pictures-XXXXXX")
wine_own_folder "$run"
wine_own_folder "$run/tmp"
wine_prefix "$work/$WINE_TEMPLATE" "$run/prefix"
cp -a "$build/medium" "$run/medium"
cp "$build/tools/walk_pages/walk_pages.exe" "$run/medium/../"
wine_own_folder "$run/shots"
chown -R "$(wine_user):" "$run/medium" "$run/walk_pages.exe"
wine_map_drive "$run/prefix" d "$run/medium"
wine_map_drive "$run/prefix" p "$run"

# A display of its own; Wine draws on it with its X11 driver, in a desktop window that has the
# screen's size, so windows get Wine's own frames and captions without a window manager.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -ac >"$run/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
for value in "Drivers /v Graphics /d x11" "Explorer /v Desktop /d Default" \
             "Explorer\\Desktops /v Default /d 1024x768"; do
  # shellcheck disable=SC2086
  wine_run "$run/prefix" "$run/reg.txt" DISPLAY="$display" reg add "HKCU\\Software\\Wine\\"$value /f
done
if [ -n "${PGSETUP_WINE_VERSION:-}" ]; then
  wine_run "$run/prefix" "$run/version.txt" reg add 'HKCU\Software\Wine' /v Version \
    /d "$PGSETUP_WINE_VERSION" /f
fi
status=0
wine_run "$run/prefix" "$run/pictures.txt" DISPLAY="$display" 'P:\walk_pages.exe' \
  'D:\setup.exe' 'P:\shots' "${PGSETUP_LONG_FOLDER:-C:\Pelm\Pageglow_Installation_Folder_Name1}" ||
  status=$?
cat "$run/pictures.txt"
# The folder holds this run's pictures alone.
rm -f "$build/pictures"/*.png
mkdir -p "$build/pictures"
for shot in "$run"/shots/*.bmp; do
  [ -f "$shot" ] || continue
  convert "$shot" "$build/pictures/$(basename "$shot" .bmp).png"
done
ls "$build/pictures"
[ "$status" -eq 0 ] && rm -rf "$run"
exit "$status"
