#!/usr/bin/env bash
# Builds pgsetup and starts the wizard on the sample medium with the default machine root
# ($PGSETUP_MACHINE, else ~/.local/share/pgsetup/machine).
#
# With a display (DISPLAY or WAYLAND_DISPLAY), or with a Qt platform chosen in QT_QPA_PLATFORM
# (say vnc), the wizard opens for a person to use. Without either, the same wizard runs under
# Qt's offscreen view, walked by a scripted user who gives the default answers
# (scripts/demo-wizard.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"

build=$PWD/build/default
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] ||
   { [ -n "${QT_QPA_PLATFORM:-}" ] && [ "${QT_QPA_PLATFORM}" != offscreen ]; }; then
  echo "Starting the wizard (machine root: ${PGSETUP_MACHINE:-${XDG_DATA_HOME:-$HOME/.local/share}/pgsetup/machine})"
  exec "$build/medium/setup"
fi
exec bash scripts/demo-wizard.sh "$build"
