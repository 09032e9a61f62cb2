#!/usr/bin/env bash
# The builds a contributor may pick besides the presets: a plain Release build with the Unix
# Makefiles generator, warnings as errors, then the sample medium rebuilt at two and at eight
# jobs (the medium's commands must have one owner, or two copies of them race on the tree).
#   bash scripts/check-builds.sh [BUILD_DIR]      (default: build/release-make)
# PGSETUP_JOBS sets the first build's parallel jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release-make}
jobs=${PGSETUP_JOBS:-$(nproc)}
extra=()
if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
  extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

echo "=== Release, Unix Makefiles, warnings as errors, in $build"
cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
  -DPGSETUP_WARNINGS_AS_ERRORS=ON "${extra[@]}"
cmake --build "$build" -j "$jobs"

for medium_jobs in 2 8; do
  echo "=== the sample medium rebuilt at -j$medium_jobs"
  rm -f "$build/sample/medium.stamp"
  log=$(mktemp)
  if ! cmake --build "$build" --target sample_medium -j "$medium_jobs" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "check-builds.sh: the medium's rebuild failed at -j$medium_jobs" >&2
    exit 1
  fi
  writes=$(grep -c "Writing the sample medium" "$log" || true)
  rm -f "$log"
  if [ "$writes" -ne 1 ]; then
    echo "check-builds.sh: the medium was written $writes times at -j$medium_jobs (once expected)" >&2
    exit 1
  fi
done
echo "=== check-builds.sh: all builds passed"
