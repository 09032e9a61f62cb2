#!/usr/bin/env bash
# Builds and runs every test, for each preset named (default: the default preset).
#   bash scripts/test-all.sh [default] [asan] [tsan]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default)
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DPGSETUP_WARNINGS_AS_ERRORS=ON)

for preset in "${presets[@]}"; do
  echo "=== $preset"
  cmake --preset "$preset" "${extra[@]}"
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset" -j "$(nproc)"
  # The hive parse cache and the folder index have off switches: the suite must pass
  # without them too.
  if [ "$preset" = default ]; then
    PGSETUP_HIVE_CACHE=off PGSETUP_FOLDER_CACHE=off ctest --preset "$preset" -j "$(nproc)"
  fi
done
