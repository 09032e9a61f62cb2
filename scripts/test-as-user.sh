#!/usr/bin/env bash
# Builds and runs a preset's whole suite as an ordinary user, from that user's own copy of the
# tree and with its own HOME, TMPDIR and machine roots. Root ignores permission bits, so a
# fault that only an ordinary user meets stays hidden in a root run; this run shows it.
#   sudo bash scripts/test-as-user.sh [user] [preset]   (default: pgci, made when missing; default)
# With PGSETUP_ALSO_AS_ROOT=1 the same build's suite then runs as root as well, so that one
# build serves both runs.
set -euo pipefail
cd "$(dirname "$0")/.."

user=${1:-pgci}
preset=${2:-default}
if [ "$(id -u)" -ne 0 ]; then
  echo "test-as-user.sh: run as root (it makes the user and gives it a copy of the tree)" >&2
  exit 1
fi
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
[ -n "$home" ] && [ "$home" != / ] || { echo "test-as-user.sh: $user has no home" >&2; exit 1; }
mkdir -p "$home"
chown "$user:" "$home"

# The user's copy: the sources as they are now (committed or not), without build trees. Each
# source tree has a copy, a TMPDIR and a machine root of its own, so that runs from two trees
# (two clones on one machine) do not build in, or remove, each other's. A copy whose suite
# passed is removed at the end; one that failed stays for a look.
key=$(printf %s "$PWD" | cksum | cut -d' ' -f1)
copy="$home/pgsetup-$key"
tmp="$home/tmp-$key"
machine="$home/machine-$key"
rm -rf "$copy" "$tmp" "$machine"
mkdir -p "$copy" "$tmp" "$machine"
tar --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
chown -R "$user:" "$copy" "$tmp" "$machine"

extra=()
[ "${CI:-}" = "true" ] && extra+=(-DPGSETUP_WARNINGS_AS_ERRORS=ON)
# ccache when there is one, unless the caller turned it off (CCACHE_DISABLE, as in a
# measurement of what a machine without it would spend).
if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
  extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
jobs=${PGSETUP_JOBS:-$(nproc)}
test_jobs=${PGSETUP_TEST_JOBS:-$jobs}

echo "=== $preset, as $user"
runuser -u "$user" -- env -i PATH="$PATH" HOME="$home" TMPDIR="$tmp" \
  PGSETUP_MACHINE="$machine" CCACHE_DIR="$home/.ccache" LANG=C.UTF-8 JOBS="$jobs" \
  TEST_JOBS="$test_jobs" PRESET="$preset" \
  bash -c 'set -euo pipefail
           cd "$1"; shift
           cmake --preset "$PRESET" "$@"
           cmake --build --preset "$PRESET" -j "$JOBS"
           ctest --preset "$PRESET" -j "$TEST_JOBS"' _ "$copy" "${extra[@]}" ||
  { echo "=== the suite failed as $user" >&2; exit 1; }

if [ "${PGSETUP_ALSO_AS_ROOT:-}" = 1 ]; then
  echo "=== $preset, as root, from the same build"
  (cd "$copy" && ctest --preset "$preset" -j "$test_jobs") ||
    { echo "=== the suite failed as root" >&2; exit 1; }
fi
rm -rf "$copy" "$tmp" "$machine"
