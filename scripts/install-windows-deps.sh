#!/usr/bin/env bash
# Installs what building the Windows installer and running it under Wine needs, from Debian's
# packages: MinGW-w64 for x86_64 (the -posix compilers, windres, objdump) and Wine 8 (64-bit).
# Does nothing when everything is there already.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64  # x86_64-w64-mingw32-g++-posix, -windres, -objdump
  wine64                # runs setup.exe and the tests built for Windows
  bc                    # the run times that scripts/wine-install.sh prints
)

source "$(dirname "$0")/apt-install-missing.sh"
install_missing "${packages[@]}"
