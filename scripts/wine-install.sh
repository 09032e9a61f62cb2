#!/usr/bin/env bash
# Builds the Windows installer and tries it: runs build/windows/medium/setup.exe under Wine (in
# a fresh copy of a booted prefix, with Wine's null graphics driver, so no display is needed),
# walked through a default install by walk_pages.exe, then shows what the install left on the
# Windows machine: the tree, PG.UNI, the links, the registrations and InstallDir.
#   bash scripts/wine-install.sh [--no-build]
# The prefix stays in build/wine/install-*/prefix for a look (its C: is prefix/drive_c).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ "${1:-}" = "--no-build" ] || bash "$here/build-windows.sh"
. "$here/wine/common.sh"
build=$here/../build/windows
build=$(cd "$build" && pwd)

work=${PGSETUP_WINE_DIR:-$here/../build/wine}
mkdir -p "$work"
work=$(cd "$work" && pwd)
wine_template "$work/$WINE_TEMPLATE"
run=$(mktemp -d "$work/install-XXXXXX")
wine_own_folder "$run"
wine_own_folder "$run/tmp"
wine_prefix "$work/$WINE_TEMPLATE" "$run/prefix"
cp -a "$build/medium" "$run/medium"
cp "$build/tools/walk_pages/walk_pages.exe" "$run/"
chown -R "$(wine_user):" "$run/medium" "$run/walk_pages.exe"
wine_map_drive "$run/prefix" d "$run/medium"
wine_map_drive "$run/prefix" p "$run"

cd "$run"
start=$(date +%s.%N)
status=0
wine_run "$run/prefix" "$run/walk.txt" 'P:\walk_pages.exe' 'D:\setup.exe' || status=$?
end=$(date +%s.%N)
cat "$run/walk.txt"
printf 'under Wine: %.1f s, the server ended\n' "$(echo "$end - $start" | bc)"
[ "$status" -eq 0 ] || { echo "wine-install: the walk failed ($status)" >&2; exit "$status"; }

c=$run/prefix/drive_c
target="$c/Program Files/Pelm/Pageglow"
echo
echo "== C:\\Program Files\\Pelm\\Pageglow: $(find "$target" -type f | wc -l) files," \
     "$(find "$target" -mindepth 1 -type d | wc -l) folders"
echo "== PG.UNI: $(wc -l <"$target/PG.UNI") lines; the first ten:"
head -n 10 "$target/PG.UNI" | tr -d '\r'
echo "== links"
find "$c" -path '*Start Menu/Programs/Pelm PageGlow/*' -printf '%P\n'
# A 64-bit machine keeps a 32-bit program's system folder in SysWOW64 and its classes in the
# registry's 32-bit view (Wow6432Node).
system=system32
[ "$WINE_ARCH" = win32 ] || system=syswow64
echo "== system folder (C:\\windows\\$system on disk)"
ls "$c/windows/$system" | grep -E '^pg[a-z]+\.dll$' | tr '\n' ' '
echo
echo "== registrations (HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID)"
grep -A2 -E '^\[Software\\\\Classes\\\\(Wow6432Node\\\\)?CLSID\\\\\{5C3E1A0' "$run/prefix/system.reg" |
  grep -E '^@=' | sort || true
echo "== InstallDir (HKEY_CURRENT_USER\\Software\\Pelm\\Pageglow\\Startup)"
grep -o '"InstallDir"="[^"]*' "$run/prefix/user.reg" | sed 's/\\0.*/" (then zeros to 300 bytes)/' || true
echo
echo "prefix kept in $run/prefix"
