#!/usr/bin/env bash
# The live view: a program (by default the sample medium's setup) on an X server of its own
# (Xvfb), with a window manager that gives its windows a title bar and a close box on the
# teal desktop of the pictures, shown by a VNC server that listens on this machine's loopback
# address alone (x11vnc -localhost). Qt's own VNC platform cannot do that: it listens on every
# address of the machine, with no password.
#   bash scripts/live-view.sh [PROGRAM [ARG...]]    (default: build/default/medium/setup)
# PGSETUP_VNC_PORT sets the port (default 5900). From another machine, tunnel to it over SSH:
#   ssh -L 5900:localhost:5900 USER@THIS-MACHINE   then point a viewer at localhost:5900 there.
# Everything it started ends when the program does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/apt-install-missing.sh"
install_missing xvfb x11vnc icewm

[ $# -gt 0 ] || set -- "$here/../build/default/medium/setup"
port=${PGSETUP_VNC_PORT:-5900}

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# A free display: Xvfb picks one and writes its number (-displayfd). Each wait below is
# bounded (30 s) so that a server that cannot start is reported, not waited for.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "live-view: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")

# The pictures' desktop and frames: Windows 95's teal, IceWM's Windows 95 theme without its
# task bar.
mkdir -p "$work/icewm"
printf 'Theme="win95/default.theme"\n' >"$work/icewm/theme"
printf '%s\n' 'ShowTaskBar=0' 'TitleFontNameXft="sans-serif:size=8:bold"' \
  'DesktopBackgroundColor="#008080"' >"$work/icewm/preferences"
export ICEWM_PRIVCFG=$work/icewm
icewm >"$work/icewm.log" 2>&1 &
pids+=($!)
icewmbg >>"$work/icewm.log" 2>&1 &
pids+=($!)

# It prints PORT=<port> once it listens.
x11vnc -display "$DISPLAY" -localhost -rfbport "$port" -nopw -forever -shared \
  >"$work/x11vnc.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
  grep -q "PORT=$port" "$work/x11vnc.log" 2>/dev/null && break
  kill -0 "${pids[-1]}" 2>/dev/null || break
  sleep 0.1
done
grep -q "PORT=$port" "$work/x11vnc.log" 2>/dev/null ||
  { cat "$work/x11vnc.log" >&2; echo "live-view: the VNC server did not start on port $port" >&2; exit 1; }

echo "Live view: point a VNC viewer on this machine at localhost:$port"
echo "  (from elsewhere: ssh -L $port:localhost:$port USER@THIS-MACHINE, then localhost:$port there)"
# In the background, so that a TERM to this script ends it at once (and the trap ends the rest).
QT_QPA_PLATFORM=xcb "$@" 2> >(grep -v -e 'XDG_RUNTIME_DIR' >&2) &
pids+=($!)
status=0
wait "${pids[-1]}" || status=$?
exit "$status"
