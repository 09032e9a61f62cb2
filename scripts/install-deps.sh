#!/usr/bin/env bash
# Installs what building and testing pgsetup needs, from Debian's packages.
# Does nothing when everything is there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev
  liblnk-utils       # lnkinfo: reads back the shortcut files in tests
  fonts-liberation2  # TrueType fonts of the sample medium and the dialogs' font
  xvfb x11vnc icewm  # the live view (scripts/live-view.sh) and its test
)

source "$(dirname "$0")/apt-install-missing.sh"
install_missing "${packages[@]}"
