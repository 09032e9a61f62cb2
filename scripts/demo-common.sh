#!/usr/bin/env bash
# What the demo scripts share: the machine root, the product's default folder, and reading the
# machine from outside (a machine path's host path, the saved install folder). Sourced.
root=${PGSETUP_MACHINE:-${XDG_DATA_HOME:-$HOME/.local/share}/pgsetup/machine}
default_target='C:\Program Files\Pelm\Pageglow'

# The host path of a machine path (C:\... through the drive links, names found regardless of
# letter case, as the machine finds them); empty when the path does not exist.
host_path() {
  local path=${1//\\//} drive rest dir part match
  case $path in
    [A-Za-z]:*) drive=${path:0:1}; rest=${path:2} ;;
    /*) [ -e "$path" ] && echo "$path"; return ;;
    *) return ;;
  esac
  dir="$root/dosdevices/${drive,,}:"
  IFS=/ read -r -a parts <<<"$rest"
  for part in "${parts[@]}"; do
    [ -n "$part" ] || continue
    if [ -e "$dir/$part" ]; then dir="$dir/$part"; continue; fi
    match=$(find "$dir/" -mindepth 1 -maxdepth 1 -iname "$part" -print -quit 2>/dev/null || true)
    [ -n "$match" ] || return
    dir=$match
  done
  [ -e "$dir" ] && readlink -f "$dir"
}

# The InstallDir value of user.reg, up to its terminating zero; empty when there is none.
saved_install_dir() {
  local hive=$root/user.reg value
  [ -f "$hive" ] || return 0
  value=$(tr -d '\r' <"$hive" | awk '
    /^\[/ { inside = (toupper($0) == "[HKEY_CURRENT_USER\\SOFTWARE\\PELM\\PAGEGLOW\\STARTUP]"); next }
    inside && tolower($0) ~ /^"installdir"=/ { sub(/^"[^"]*"=/, ""); taking = 1 }
    taking { line = $0; sub(/^ +/, "", line); more = sub(/\\$/, "", line); out = out line
             if (!more) { print out; exit } }')
  case $value in
    hex*:*)
      local byte text=""
      IFS=, read -r -a bytes <<<"${value#*:}"
      for byte in "${bytes[@]}"; do
        [ "$byte" = 00 ] && break
        text+=$(printf "\\x$byte")
      done
      printf '%s' "$text" ;;
    \"*) value=${value#\"}; value=${value%\"}; printf '%s' "${value//\\\\/\\}" ;;
  esac
}

# Runs PROGRAM on the machine under the offscreen view, walked by the script file SCRIPT (its
# transcript beside it, SCRIPT.transcript). When it fails, prints the transcript's end and ends
# the demo with the program's exit code; WHAT names the run in that message.
run_offscreen() {
  local what=$1 program=$2 script=$3 status=0
  # The offscreen platform's notes about raising windows and the runtime folder are no news.
  QT_QPA_PLATFORM=offscreen PGSETUP_MACHINE=$root PGSETUP_SCRIPT="$script" \
    PGSETUP_TRANSCRIPT="$script.transcript" "$program" \
    2> >(grep -v -e 'does not support raise()' -e 'XDG_RUNTIME_DIR' >&2) || status=$?
  if [ $status -ne 0 ]; then
    echo "$what failed (exit code $status); its transcript ends:" >&2
    tail -n 20 "$script.transcript" >&2 || true
    exit $status
  fi
}
