#!/usr/bin/env bash
# Builds and runs every test, for each preset named (default: the default preset).
#   bash scripts/test-all.sh [default] [asan] [tsan] [fuzz]
# PGSETUP_JOBS sets the build's parallel jobs, PGSETUP_TEST_JOBS the tests' (both: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default)
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DPGSETUP_WARNINGS_AS_ERRORS=ON)

jobs=${PGSETUP_JOBS:-$(nproc)}
test_jobs=${PGSETUP_TEST_JOBS:-$jobs}
for preset in "${presets[@]}"; do
  echo "=== $preset"
  cmake --preset "$preset" "${extra[@]}"
  cmake --build --preset "$preset" -j "$jobs"
  # The suites that touch files run each case on both stacks (every tuning switch on, and the
  # plain stack with every one off) through their fixture's parameter, and hand the stack to
  # the setups they start. The default preset's run also counts which processes start threads:
  # the suites labelled one-thread, which the ThreadSanitizer build leaves out, must start none.
  if [ "$preset" = default ]; then
    build=$PWD/build/default
    rm -f "$build/thread-starts.log"
    PG_THREAD_PROBE_LOG="$build/thread-starts.log" \
      LD_PRELOAD="$build/tests/support/pg_thread_probe.so" \
      ctest --preset "$preset" -j "$test_jobs"
    bash scripts/check-one-thread.sh "$build" "$build/thread-starts.log"
  else
    ctest --preset "$preset" -j "$test_jobs"
  fi
done
