# Running Windows programs under Wine without a display, sourced by the scripts beside it.
#
# One booted prefix (the template) serves a whole run; every program gets a copy of it, so
# no run sees another's leftovers. Wine runs as an unprivileged user with its own HOME and
# TMPDIR, in a prefix that user owns (as root, the user is "pgci", made when missing).
# Wine's output always goes to files: its background services inherit the streams and keep
# a pipe open long after the program ended.

#
# PGSETUP_WINE_ARCH=win32 makes the machine a 32-bit Windows (Wine's 32-bit loader, a template
# of its own); otherwise it is a 64-bit one, which runs the 32-bit programs as 64-bit Windows
# does (their system folder is SysWOW64 on disk, their HKEY_LOCAL_MACHINE\Software partly
# under Wow6432Node, their Program Files "Program Files (x86)").

WINE_ARCH=${PGSETUP_WINE_ARCH:-win64}
if [ "$WINE_ARCH" = win32 ]; then
    WINE_LOADER=${WINE_LOADER:-/usr/lib/wine/wine}
    WINE_TEMPLATE=template-win32
else
    WINE_ARCH=win64
    WINE_LOADER=${WINE_LOADER:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
    WINE_TEMPLATE=template
fi
WINE_SERVER=${WINE_SERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
# No Mono or Gecko installer at boot; no menu builder, which writes a .desktop and a .menu file
# into the Unix user's home for every link an install makes.
WINE_OVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# The user Wine runs as, and how to run a command as that user.
wine_user() {
    if [ "$(id -u)" -eq 0 ]; then
        id pgci >/dev/null 2>&1 || useradd -m pgci
        echo pgci
    else
        id -un
    fi
}

# Runs a command as the Wine user with that user's HOME and the given TMPDIR.
wine_as_user() {
    local tmp=$1
    shift
    local user
    user=$(wine_user)
    if [ "$(id -un)" = "$user" ]; then
        env TMPDIR="$tmp" "$@"
    else
        local home
        home=$(getent passwd "$user" | cut -d: -f6)
        setpriv --reuid="$user" --regid="$user" --init-groups \
            env HOME="$home" USER="$user" LOGNAME="$user" TMPDIR="$tmp" "$@"
    fi
}

# A folder the Wine user owns: made (or taken over) as the current user, then handed over.
wine_own_folder() {
    mkdir -p "$1"
    chown -R "$(wine_user):" "$1" 2>/dev/null || true
}

# Boots the template prefix in DIR (of the kind WINE_ARCH names) once; later calls (also from
# parallel runs) reuse it.
# Its graphics driver is Wine's null driver: dialogs work and can be driven, nothing is drawn.
wine_template() {
    local dir=$1
    local parent
    parent=$(dirname "$dir")
    wine_own_folder "$parent"
    (
        flock 9
        [ -f "$dir/.pgsetup-booted" ] && exit 0
        rm -rf "$dir" "$dir.tmp"
        wine_own_folder "$parent/tmp"
        wine_as_user "$parent/tmp" env WINEPREFIX="$dir.tmp" WINEARCH="$WINE_ARCH" WINEDEBUG=-all \
            WINEDLLOVERRIDES="$WINE_OVERRIDES" sh -c '
                "$0" wineboot -i && "$0" reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f &&
                "$1" -w' "$WINE_LOADER" "$WINE_SERVER" >"$dir.boot.log" 2>&1 || exit 1
        # No drive for the whole host: a program sees C: and the drives a run maps.
        rm -f "$dir.tmp/dosdevices/z:"
        touch "$dir.tmp/.pgsetup-booted"
        mv "$dir.tmp" "$dir"
    ) 9>"$dir.lock"
}

# Copies the template into a fresh prefix DIR (owned by the Wine user).
wine_prefix() {
    local template=$1 dir=$2
    rm -rf "$dir"
    wine_as_user "$(dirname "$dir")/tmp" cp -a "$template" "$dir"
}

# Maps drive LETTER of a prefix to a host folder (which the Wine user must be able to read,
# and to write where the run writes).
wine_map_drive() {
    local prefix=$1 letter=$2 folder=$3
    ln -sfn "$folder" "$prefix/dosdevices/${letter,,}:"
}

# Runs a Windows program in a prefix: wine_run PREFIX OUT [NAME=VALUE...] PROGRAM [ARGS...],
# the program named by its Windows path. Its output goes to OUT. The prefix's server is ended
# afterwards (a window the program left open, such as an explorer, would keep it waiting).
wine_run() {
    local prefix=$1 out=$2
    shift 2
    local -a vars=()
    while [ $# -gt 0 ] && [[ $1 == *=* ]]; do
        vars+=("$1")
        shift
    done
    local status=0
    wine_as_user "$(dirname "$prefix")/tmp" env WINEPREFIX="$prefix" WINEDEBUG=-all \
        WINEDLLOVERRIDES="$WINE_OVERRIDES" "${vars[@]}" "$WINE_LOADER" "$@" >"$out" 2>&1 \
        </dev/null || status=$?
    wine_as_user "$(dirname "$prefix")/tmp" env WINEPREFIX="$prefix" "$WINE_SERVER" -k \
        >/dev/null 2>&1 || true
    return $status
}
