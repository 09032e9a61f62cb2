#!/usr/bin/env bash
# Builds the sample medium and starts its wizard with the default machine root
# ($PGSETUP_MACHINE, else ~/.local/share/pgsetup/machine).
#
#   bash scripts/run-wizard.sh [--live]
# With a display (DISPLAY or WAYLAND_DISPLAY), or with a Qt platform chosen in QT_QPA_PLATFORM,
# the wizard opens for a person to use. With --live (or QT_QPA_PLATFORM=vnc) it opens in the live
# view, a VNC screen that only this machine can reach (scripts/live-view.sh). Without any of
# these, the same wizard runs under Qt's offscreen view, walked by a scripted user who gives the
# default answers (scripts/demo-wizard.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
# Only what the wizard runs: the sample medium with setup, its view module and the uninstaller.
# The tests and benchmarks build with the suite (cmake --build --preset default).
cmake --build --preset default --target sample_medium -j "$(nproc)"

build=$PWD/build/default
# The live view, for a machine without a desktop: Qt's own VNC platform would listen on every
# address with no password, so a request for it gets the view that only this machine reaches.
if [ "${1:-}" = --live ] || [[ ${QT_QPA_PLATFORM:-} == vnc* ]]; then
  unset QT_QPA_PLATFORM
  echo "Starting the wizard in the live view (machine root: ${PGSETUP_MACHINE:-${XDG_DATA_HOME:-$HOME/.local/share}/pgsetup/machine})"
  exec bash scripts/live-view.sh "$build/medium/setup"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] ||
   { [ -n "${QT_QPA_PLATFORM:-}" ] && [ "${QT_QPA_PLATFORM}" != offscreen ]; }; then
  echo "Starting the wizard (machine root: ${PGSETUP_MACHINE:-${XDG_DATA_HOME:-$HOME/.local/share}/pgsetup/machine})"
  exec "$build/medium/setup"
fi
exec bash scripts/demo-wizard.sh "$build"
