#!/usr/bin/env bash
# A build for a product tree of one's own (-DPGSETUP_PRODUCT_TREE): a small tree (the three
# files the shortcuts point at, the real uninstaller among them; a folder in a folder; a
# Windows DLL among the self-registering ones) builds into a medium that holds the tree as it
# is (bytes and times), whose setup installs it, asking about the DLL that cannot be loaded
# here, and whose uninstaller removes it. The sample tree copied elsewhere builds into the
# sample's own manifest, installs and uninstalls. Trees the installer cannot take are refused
# by the build with a message that names what is wrong.
#   bash product_tree_test.sh SOURCE_DIR OUTER_BUILD_DIR GENERATOR [COMPILER_LAUNCHER]
# The nested build lives in OUTER_BUILD_DIR/product-tree-test and is kept, so that a second
# run builds only what changed.
set -uo pipefail
source_dir=$1
outer=$2
generator=$3
launcher=${4:-}
build=$outer/product-tree-test
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

uninstaller=$outer/sample/programs/UnInstall.exe
[ -x "$uninstaller" ] || { echo "FAIL: no uninstaller at $uninstaller (build the sample first)"; exit 1; }

# The sound small tree, at TREE.
make_tree() {
  local tree=$1
  mkdir -p "$tree/Docs/Pictures" "$tree/System/SSR Dlls"
  printf 'the program\n' >"$tree/PageGlow.exe"
  printf 'read me\r\n' >"$tree/Readme.txt"
  cp "$uninstaller" "$tree/UnInstall.exe"
  printf '<html>guide</html>\n' >"$tree/Docs/guide.htm"
  printf 'GIF89a' >"$tree/Docs/Pictures/logo.gif"
  printf 'MZ not loadable here' >"$tree/System/SSR Dlls/effects.dll"
  touch -d '2001-02-03 04:05:06.789' "$tree/Readme.txt"
}

configure() {
  local args=(-S "$source_dir" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo
              -DPGSETUP_PRODUCT_TREE="$1")
  [ -z "$launcher" ] || args+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"
                               -DCMAKE_C_COMPILER_LAUNCHER="$launcher")
  cmake "${args[@]}" >"$work/configure.log" 2>&1
}

# Runs a program of the medium or the machine on MACHINE with a script of steps (one an
# argument after --); prints its transcript's events to TRANSCRIPT.
run_scripted() {
  local machine=$1 transcript=$2 program=$3
  shift 4
  printf '%s\n' "$@" >"$work/steps.script"
  PGSETUP_MACHINE=$machine PGSETUP_VIEW=none PGSETUP_SCRIPT=$work/steps.script \
    PGSETUP_TRANSCRIPT=$transcript PGSETUP_SCRIPT_STEP_SECONDS=120 "$program" >"$work/run.log" 2>&1
}

# --- the sound tree: built, installed, removed
tree="$work/My Product"
make_tree "$tree"
if configure "$tree" && cmake --build "$build" --target sample_medium -j "$(nproc)" >"$work/build.log" 2>&1; then
  pass "the small tree builds into a medium"
else
  cat "$work/configure.log" "$work/build.log" | tail -n 30
  fail "the small tree does not build"
  echo "$passed passed, $failed failed"
  exit 1
fi
medium=$build/medium
same=1
while IFS= read -r -d '' file; do
  rel=${file#"$tree"/}
  cmp -s "$file" "$medium/$rel" || { same=0; echo "  differs: $rel"; }
  [ "$(stat -c %Y.%y "$file")" = "$(stat -c %Y.%y "$medium/$rel")" ] || { same=0; echo "  date differs: $rel"; }
done < <(find "$tree" -type f -print0)
extra=$(cd "$medium" && find . -mindepth 1 ! -name setup ! -name setup_view.so | sort)
expected=$(cd "$tree" && find . -mindepth 1 | sort)
[ "$extra" = "$expected" ] || { same=0; echo "  the medium holds other entries than the tree"; }
if [ $same -eq 1 ]; then pass "the medium holds the tree as it is"; else fail "the medium differs from the tree"; fi

machine=$work/machine
target="$machine/drive_c/Program Files/Pelm/Pageglow"
# Next, Next, Install, Yes to Create; the DLL does not load: its box (OK), then Yes to go on.
run_scripted "$machine" "$work/install.txt" "$medium/setup" -- \
  "expect-page 101" "click 1001" "expect-page 106" "click 1001" "expect-page 107" "click 1007" \
  "answer Yes" "answer OK" "answer Yes" "expect-page 109" "click 1014"
status=$?
placed=1
for rel in PageGlow.exe Readme.txt UnInstall.exe Docs/guide.htm Docs/Pictures/logo.gif; do
  cmp -s "$tree/$rel" "$target/$rel" || { placed=0; echo "  not placed: $rel"; }
done
if [ $status -eq 0 ] && [ $placed -eq 1 ] && grep -q "Couldn't add DLL to current system" "$work/install.txt" &&
   grep -q "DLL's failed to be installed properly" "$work/install.txt"; then
  pass "setup installs the tree and says the Windows DLL could not be added"
else
  tail -n 20 "$work/install.txt" "$work/run.log"
  fail "setup did not install the tree as expected (exit $status)"
fi

run_scripted "$machine" "$work/uninstall.txt" "$target/UnInstall.exe" -- \
  "expect-page 201" "click 2002" "expect-page 202" "answer OK"
status=$?
if [ $status -eq 0 ] && [ ! -e "$target" ]; then
  pass "the tree's uninstaller removes it"
else
  tail -n 20 "$work/uninstall.txt" "$work/run.log"
  fail "the uninstaller left $target (exit $status)"
fi

# --- the sample tree itself, copied elsewhere (without the installer): the same manifest as the
# sample build's, and it installs and uninstalls.
copy="$work/Sample Copy"
cp -a "$outer/medium" "$copy"
rm -f "$copy/setup" "$copy/setup_view.so"
if configure "$copy" && cmake --build "$build" --target sample_medium -j "$(nproc)" >"$work/build.log" 2>&1 &&
   cmp -s "$outer/sample/manifest_sample.cpp" "$build/sample/manifest_sample.cpp"; then
  pass "the sample tree copied elsewhere builds into the sample's manifest"
else
  tail -n 20 "$work/configure.log" "$work/build.log"
  fail "the sample tree copied elsewhere did not build into the sample's manifest"
fi
machine=$work/machine-sample
target="$machine/drive_c/Program Files/Pelm/Pageglow"
run_scripted "$machine" "$work/install.txt" "$build/medium/setup" -- \
  "expect-page 101" "click 1001" "expect-page 106" "click 1001" "expect-page 107" "click 1007" \
  "answer Yes" "expect-page 109" "click 1014"
status=$?
installed=$(find "$target" -type f 2>/dev/null | wc -l)
run_scripted "$machine" "$work/uninstall.txt" "$target/UnInstall.exe" -- \
  "expect-page 201" "click 2002" "expect-page 202" "answer OK"
removal=$?
if [ $status -eq 0 ] && [ "$installed" -gt 3000 ] && [ $removal -eq 0 ] && [ ! -e "$target" ]; then
  pass "the copied sample installs ($installed files) and uninstalls"
else
  tail -n 10 "$work/install.txt" "$work/uninstall.txt"
  fail "the copied sample: install exit $status ($installed files), uninstall exit $removal"
fi

# --- trees the installer cannot take: what the build says. Each case: a change to the sound
# tree, then the words the build's message must hold.
long_name=$(printf 'n%.0s' $(seq 101)).htm
long_folder=$(printf 'f%.0s' $(seq 60))/$(printf 'g%.0s' $(seq 60))
cases=(
  "rm Readme.txt|the root holds no file \"Readme.txt\" for its shortcut"
  "rm PageGlow.exe|the root holds no file \"PageGlow.exe\" for its shortcut"
  "rm UnInstall.exe|the root holds no file \"UnInstall.exe\" for its shortcut"
  "touch Docs/$long_name|name must have 1 to 100 characters"
  "mkdir -p $long_folder && touch $long_folder/page.htm|dir must have at most 102 characters"
  "touch Docs/GUIDE.htm|the same name as \"GUIDE.htm\" in the same folder but for letter case"
  "touch setup|a name the installer keeps for itself"
  "ln -s nowhere Docs/link.txt|not a plain file or folder"
)
n=0
for case in "${cases[@]}"; do
  change=${case%%|*}
  words=${case#*|}
  n=$((n + 1))
  bad=$work/bad$n
  make_tree "$bad"
  (cd "$bad" && eval "$change")
  if configure "$bad" && ! cmake --build "$build" --target sample_medium_tree >"$work/bad.log" 2>&1 &&
     grep -qF -- "$words" "$work/bad.log"; then
    pass "refused ($change): $(grep -m1 -F -- "$words" "$work/bad.log")"
  else
    tail -n 10 "$work/configure.log" "$work/bad.log"
    fail "after '$change' the build did not say: $words"
  fi
done
# The nested build back on the sound tree's path, so that the next run finds it built.
configure "$tree" >/dev/null 2>&1 || true

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
