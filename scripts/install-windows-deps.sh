#!/usr/bin/env bash
# Installs what building the Windows installer and running it under Wine needs, from Debian's
# packages: MinGW-w64 for x86_64 (the -posix compilers, windres, objdump) and Wine 8 (64-bit).
# Does nothing when everything is there already.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64  # x86_64-w64-mingw32-g++-posix, -windres, -objdump
  wine64                # runs setup.exe and the tests built for Windows
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
