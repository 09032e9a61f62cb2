#!/usr/bin/env bash
# Fails when a C++ file of the tree is not laid out as .clang-format says.
#   bash scripts/check-format.sh        (clang-format -i on the files named fixes them)
set -euo pipefail
cd "$(dirname "$0")/.."
unformatted=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep 'warning:' |
              cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ]; then
  echo "Not formatted (run clang-format -i on them):"
  echo "$unformatted"
  exit 1
fi
echo "All C++ files are formatted."
