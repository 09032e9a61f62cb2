#!/usr/bin/env bash
# Checks the Windows medium's programs: setup.exe and the product's programs are PE32 (i386)
# GUI executables for subsystem and system version 4.0, the sample DLLs PE32 DLLs exporting
# DllRegisterServer and DllUnregisterServer by those names, and every one of them imports only
# DLLs that every Windows has (nothing of MinGW's run-time, nothing of Qt). Then the calls that
# setup.exe and the product's programs import, against the table of what each Windows has
# (scripts/check-windows-imports.sh).
#   bash scripts/check-windows-medium.sh [MEDIUM_DIR]   (default build/windows/medium)
set -euo pipefail
cd "$(dirname "$0")/.."
medium=${1:-build/windows/medium}
objdump=i686-w64-mingw32-objdump

# The system's own DLLs (compared without regard to case, as Windows names them).
system_dlls=(advapi32.dll comctl32.dll comdlg32.dll crtdll.dll gdi32.dll kernel32.dll ole32.dll
             oleaut32.dll shell32.dll user32.dll version.dll)

is_system_dll() {
  local name
  for name in "${system_dlls[@]}"; do
    [ "$name" = "${1,,}" ] && return 0
  done
  return 1
}

failed=0
fail() {
  echo "check-windows-medium: $1" >&2
  failed=1
}

check() {  # FILE KIND (gui|dll)
  local file=$1 kind=$2 headers
  if [ ! -f "$file" ]; then
    fail "missing: $file"
    return
  fi
  headers=$("$objdump" -p "$file") || { fail "not a PE file: $file"; return; }
  grep -q 'Magic[[:space:]]*010b' <<<"$headers" || fail "not PE32: $file"
  grep -q 'file format pei-i386' <<<"$headers" || fail "not for i386: $file"
  for field in MajorSubsystemVersion MajorOSystemVersion; do
    grep -Eq "^$field[[:space:]]+4\$" <<<"$headers" || fail "$field is not 4: $file"
  done
  for field in MinorSubsystemVersion MinorOSystemVersion; do
    grep -Eq "^$field[[:space:]]+0\$" <<<"$headers" || fail "$field is not 0: $file"
  done
  if [ "$kind" = gui ]; then
    grep -q 'Subsystem[[:space:]]*00000002' <<<"$headers" || fail "not a GUI program: $file"
  else
    grep -Eq 'Characteristics.*DLL|^[[:space:]]*DLL$' <<<"$headers" || fail "not a DLL: $file"
    for name in DllRegisterServer DllUnregisterServer; do
      grep -Eq "\\] $name\$" <<<"$headers" || fail "does not export $name: $file"
    done
  fi
  while read -r dll; do
    is_system_dll "$dll" || fail "imports $dll, which is not a system DLL: $file"
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
}

check "$medium/setup.exe" gui
for program in PageGlow UnInstall WebHelp WebView; do
  check "$medium/$program.exe" gui
done
for dll in "$medium/System/SSR Dlls/"*.dll; do
  check "$dll" dll
done

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "check-windows-medium: $medium: setup.exe, the product's programs and DLLs are PE32 for" \
     "Windows 4.0 and import only system DLLs"
bash scripts/check-windows-imports.sh "$medium/setup.exe" \
  "$medium/"{PageGlow,UnInstall,WebHelp,WebView}.exe
