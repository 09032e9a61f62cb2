#!/usr/bin/env bash
# Holds the suites labelled one-thread, which the ThreadSanitizer build leaves out, to what the
# label says: no process of theirs started a thread in a run of the suite with
# tests/support/pg_thread_probe.so preloaded (its log: one line per process that did, its
# executable and its parent's, tab-separated). A child's threads count for the suite that
# started it.
#   bash scripts/check-one-thread.sh <build folder> <thread log>
set -euo pipefail

build=$1
log=$2
[ -f "$log" ] || : >"$log"
mapfile -t suites < <(ctest --test-dir "$build" -N -V -L one-thread |
  sed -n 's/^[0-9]*: Test command: \([^ ]*\).*$/\1/p' | sort -u)
if [ ${#suites[@]} -eq 0 ]; then
  echo "check-one-thread.sh: no suite is labelled one-thread in $build" >&2
  exit 1
fi
bad=0
for suite in "${suites[@]}"; do
  if awk -F'\t' -v exe="$suite" '$1 == exe || $2 == exe { found = 1 } END { exit !found }' \
    "$log"; then
    echo "check-one-thread.sh: $suite starts threads; take away its one-thread label" >&2
    bad=1
  fi
done
[ $bad -eq 0 ] && echo "one-thread: ${#suites[@]} suites, none started a thread"
exit $bad
