#!/usr/bin/env bash
# Builds the Windows installer and its medium (build/windows/medium/setup.exe) with MinGW-w64
# and checks what it made (the programs, their imports, their instructions). Installs the cross
# compiler and Wine first when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/install-windows-deps.sh

extra=()
[ "${CI:-}" = "true" ] && extra+=(-DPGSETUP_WARNINGS_AS_ERRORS=ON)
cmake --preset windows "${extra[@]}"
cmake --build --preset windows -j "$(nproc)"
bash scripts/check-windows-medium.sh build/windows/medium
bash scripts/check-windows-instructions.sh build/windows
