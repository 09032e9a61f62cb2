#!/usr/bin/env bash
# Scans the Windows build's machine code for instructions a 486 lacks: cmov, fcmov,
# fcomi/fucomi, cmpxchg8b, rdtsc, cpuid, MMX, SSE, and the long NOP (0F 1F) that assemblers
# pad with for newer processors.
#   bash scripts/check-windows-instructions.sh [BUILD_DIR]   (default build/windows)
# Our own object files must hold none (they are built for a 486: -march=i486); for setup.exe
# and UnInstall.exe the hits are counted by the library each comes from (their link maps,
# <build>/sample/<program>.map, tell which object file every address belongs to), and a hit
# from our own code fails the check as well. What lies outside every input code section is
# data the disassembler reads as code (the exception tables the linker puts into .text), and
# is counted apart.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
objdump=i686-w64-mingw32-objdump

# "ADDRESS KIND" for every instruction of the given files that a 486 lacks (ADDRESS 0 for
# object files, whose addresses mean nothing here).
hits() {
  "$objdump" -d --no-show-raw-insn "$@" | awk '
    /^[[:space:]]*[0-9a-f]+:\t/ {
      split($0, part, "\t"); address = part[1]; sub(/^[[:space:]]*/, "", address); sub(/:$/, "", address)
      insn = part[2]; sub(/^((lock|rep|repz|repnz|data16|cs|ds|ss|es|fs|gs) )+/, "", insn)
      mnemonic = insn; sub(/ .*/, "", mnemonic)
      kind = ""
      if (mnemonic ~ /^cmov/) kind = "cmov"
      else if (mnemonic ~ /^fcmov/) kind = "fcmov"
      else if (mnemonic ~ /^fu?comip?$/) kind = "fcomi"
      else if (mnemonic ~ /^cmpxchg8b/) kind = "cmpxchg8b"
      else if (mnemonic == "rdtsc" || mnemonic == "cpuid") kind = mnemonic
      else if (insn ~ /%xmm/ || mnemonic ~ /^(ldmxcsr|stmxcsr|sfence|lfence|mfence|clflush|prefetch|movnti)/) kind = "sse"
      else if (insn ~ /%mm[0-7]/ || mnemonic == "emms") kind = "mmx"
      else if (mnemonic ~ /^nop[lw]?$/ && insn ~ /^nop[lw]? /) kind = "long-nop"
      if (kind != "") print address, kind
    }'
}

summary() {  # counts of the KIND column on stdin, as "kind n, kind n"
  awk '{ print $NF }' | sort | uniq -c | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }'
}

failed=0
mapfile -t objects < <(find "$build" -name '*.obj' -not -path '*/windows-tests/*' \
                         -not -path '*/host-tools/*' -not -path '*/CMakeFiles/[0-9]*' | sort)
[ ${#objects[@]} -gt 0 ] || { echo "check-windows-instructions: no object files in $build" >&2; exit 1; }
own=$(hits "${objects[@]}" | summary)
if [ -n "$own" ]; then
  echo "check-windows-instructions: our own object files hold what a 486 lacks: $own" >&2
  "$objdump" -d --no-show-raw-insn "${objects[@]}" | awk '/file format/ { file = $1 }
    /\t(cmov|fcmov|fu?comip?|cmpxchg8b|rdtsc|cpuid)/ { print file, $0 }' | head -20 >&2 || true
  failed=1
fi
echo "our own object files (${#objects[@]}): ${own:-none of them}"

# The object file of the link map that each address of a program falls in.
for program in "$build/medium/setup.exe" "$build/sample/programs/UnInstall.exe"; do
  map=$build/sample/$(basename "$program" .exe).map
  [ -f "$map" ] || { echo "check-windows-instructions: no link map for $program" >&2; failed=1; continue; }
  total=$(hits "$program" | wc -l)
  echo "$(basename "$program"): $total hits"
  hits "$program" | awk -v map="$map" '
    BEGIN {
      # Input sections: " .text  0xADDR  0xSIZE  file", the name alone on a line when long.
      while ((getline line < map) > 0) {
        n = split(line, f, /[[:space:]]+/)
        if (line ~ /^ \.text/ && n == 2) { pending = 1; continue }
        if (pending && n == 4 && f[2] ~ /^0x/) { add(f[2], f[3], f[4]); pending = 0; continue }
        pending = 0
        if (line ~ /^ \.text/ && n >= 5 && f[3] ~ /^0x/) add(f[3], f[4], f[5])
      }
    }
    function hex(text,    i, v) {
      sub(/^0x/, "", text); v = 0
      for (i = 1; i <= length(text); i++) v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
      return v
    }
    function add(start, size, file) {
      s = hex(start); z = hex(size)
      if (z == 0) return
      count++; from[count] = s; to[count] = s + z; who[count] = file
    }
    function library(file,    member) {
      member = ""
      if (file ~ /\.a\(/) { member = file; sub(/.*\.a\(/, "", member); sub(/\)$/, "", member); sub(/\(.*/, "", file) }
      sub(/.*\//, "", file)
      sub(/^lib32_lib[a-z0-9]*_a-/, "", member)
      return member == "" ? file : file ":" member
    }
    {
      a = hex($1); found = "data"
      for (i = 1; i <= count; i++) if (a >= from[i] && a < to[i]) { found = library(who[i]); break }
      print found, $2
    }' | sort | uniq -c | sort -rn >"${TMPDIR:-/tmp}/pg-hits.$$"
  while read -r n lib kind; do
    printf '  %5s %-10s %s\n' "$n" "$kind" "$lib"
    case $lib in
      *.obj | libpg_*.a*) failed=1 ;;
    esac
  done <"${TMPDIR:-/tmp}/pg-hits.$$"
  rm -f "${TMPDIR:-/tmp}/pg-hits.$$"
done
exit "$failed"
