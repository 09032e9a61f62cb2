#!/usr/bin/env bash
# Checks every DLL and function that the given Windows programs import against the table of
# what each Windows has (tests/windows/imports.txt): each must be in the first release of
# Windows 95, in Windows 98 and in Windows NT 4.0. A function those have only as a failing
# stub passes only when tests/windows/import_stubs.txt names it, with the reason.
# Prints the imports by DLL.
#   bash scripts/check-windows-imports.sh PROGRAM.exe...
set -euo pipefail
cd "$(dirname "$0")/.."
objdump=i686-w64-mingw32-objdump
table=tests/windows/imports.txt
stubs=tests/windows/import_stubs.txt

# "DLL function" for each import of a PE file, the DLL's name in capitals.
imports_of() {
  "$objdump" -p "$1" | awk '
    /^\tDLL Name: / { dll = toupper($3); print dll, "*"; next }
    /^\tvma:/ { next }
    dll && /^\t[0-9a-f]+\t +[0-9]+ +[^ ]+$/ { print dll, $3 }'
}

failed=0
for program in "$@"; do
  [ -f "$program" ] || { echo "check-windows-imports: missing: $program" >&2; failed=1; continue; }
  imports_of "$program" >"${TMPDIR:-/tmp}/pg-imports.$$"
  if ! awk -v program="$(basename "$program")" -v table="$table" -v stubs="$stubs" '
    function ninex_ok(v) { return v == "95" }
    function nt_ok(v) { return v == "3.1" || v == "3.5" || v == "3.51" || v == "4.0" }
    BEGIN {
      while ((getline line < table) > 0) {
        if (line ~ /^#/ || line ~ /^[[:space:]]*$/) continue
        split(line, f, /[[:space:]]+/)
        ninex[f[1] " " f[2]] = f[3]; nt[f[1] " " f[2]] = f[4]
      }
      while ((getline line < stubs) > 0) {
        if (line ~ /^#/ || line ~ /^[[:space:]]*$/) continue
        split(line, f, /[[:space:]]+/)
        stub[f[1] " " f[2]] = 1
      }
    }
    {
      key = $1 " " $2; what = ($2 == "*") ? $1 : $1 " " $2
      if (!(key in ninex)) { print program ": " what " is not in " table; bad = 1; next }
      if (!nt_ok(nt[key])) {
        print program ": " what " needs Windows " (nt[key] ~ /^[0-9]/ ? "NT " : "") nt[key]; bad = 1
      }
      if (ninex[key] == "stub") {
        if (!(key in stub)) { print program ": " what " is only a failing stub on Windows 95 and 98, and not in " stubs; bad = 1 }
      } else if (!ninex_ok(ninex[key])) {
        print program ": " what " needs Windows " (ninex[key] == "-" ? "NT" : ninex[key]) " (not in the first Windows 95)"; bad = 1
      }
    }
    END { exit bad }' "${TMPDIR:-/tmp}/pg-imports.$$"; then
    failed=1
  fi
  echo "$(basename "$program") imports:" \
       $(awk '$2 != "*" { print $1 }' "${TMPDIR:-/tmp}/pg-imports.$$" | sort | uniq -c |
         awk '{ printf "%s %s ", $2, $1 }')
  rm -f "${TMPDIR:-/tmp}/pg-imports.$$"
done
if [ "$failed" -ne 0 ]; then
  echo "check-windows-imports: a program imports what Windows 95, 98 or NT 4.0 lacks" >&2
  exit 1
fi
echo "check-windows-imports: every import is in Windows 95 (first release), 98 and NT 4.0"
