#!/usr/bin/env bash
# Installs what building the Windows installer and running it under Wine needs, from Debian's
# packages: MinGW-w64 for 32-bit Windows (the -win32 and -posix compilers, windres, objdump),
# and Wine 8 both 32-bit (wine32, an i386 package: the architecture is added first) and 64-bit
# (wine64), so that the one 32-bit setup.exe runs on a 32-bit and on a 64-bit Windows.
# Does nothing when everything is there already.
set -euo pipefail

packages=(
  g++-mingw-w64-i686  # i686-w64-mingw32-g++-win32 and -posix, -windres, -objdump
  wine64              # 64-bit Wine: a 64-bit Windows running the 32-bit programs
  wine32:i386         # 32-bit Wine: 32-bit prefixes (Windows 95, 98, NT 4)
  bc                  # the run times that scripts/wine-install.sh prints
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  $sudo apt-get update
fi
source "$(dirname "$0")/apt-install-missing.sh"
install_missing "${packages[@]}"
