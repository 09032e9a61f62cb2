#!/usr/bin/env bash
# Runs the real setup.exe under Wine, walked by the scripted user (pgdrive.exe) through a
# PGSETUP_SCRIPT file, in a fresh copy of the booted prefix:
#   scripts/wine-setup.sh RUN-FOLDER SCRIPT-FILE [WINDOWS-BUILD-FOLDER]
# The Windows medium is drive D:, the run folder's io/ drive R: (the script, and the
# transcript the run leaves as io/transcript.txt). The prefix stays in RUN-FOLDER/prefix for
# the caller to look at, and a later run in the same folder uses it again (a second install on
# the same machine); the exit code is the scripted run's. The template prefix is kept in
# $PGSETUP_WINE_DIR (default: build/wine). PGSETUP_WINE_PROGRAM names another program to walk
# by its Windows path (the installed uninstaller, say) in place of D:\setup.exe.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine/common.sh"
run=$1
script=$2
build=$(cd "${3:-$here/../build/windows}" && pwd)
work=${PGSETUP_WINE_DIR:-$here/../build/wine}
mkdir -p "$work" "$run"
work=$(cd "$work" && pwd)
run=$(cd "$run" && pwd)
wine_template "$work/$WINE_TEMPLATE"

wine_own_folder "$run"
wine_own_folder "$run/tmp"
[ -d "$run/prefix" ] || wine_prefix "$work/$WINE_TEMPLATE" "$run/prefix"
wine_own_folder "$run/io"
rm -f "$run/io/transcript.txt"
cp "$script" "$run/io/script.txt"
chown "$(wine_user):" "$run/io/script.txt" 2>/dev/null || true
wine_map_drive "$run/prefix" d "$build/medium"
wine_map_drive "$run/prefix" p "$build/wine-tests"
wine_map_drive "$run/prefix" r "$run/io"
# A Windows version for this run only (e.g. win98 for a refused system).
if [ -n "${PGSETUP_WINE_VERSION:-}" ]; then
    wine_as_user "$run/tmp" env WINEPREFIX="$run/prefix" WINEDEBUG=-all \
        WINEDLLOVERRIDES="$WINE_OVERRIDES" "$WINE_LOADER" reg add \
        'HKCU\Software\Wine' /v Version /d "$PGSETUP_WINE_VERSION" /f >"$run/version.txt" 2>&1
    wine_as_user "$run/tmp" env WINEPREFIX="$run/prefix" "$WINE_SERVER" -w
fi
wine_run "$run/prefix" "$run/output.txt" 'PGSETUP_SCRIPT=R:\script.txt' \
    'PGSETUP_TRANSCRIPT=R:\transcript.txt' 'P:\pgdrive.exe' "${PGSETUP_WINE_PROGRAM:-D:\setup.exe}"
