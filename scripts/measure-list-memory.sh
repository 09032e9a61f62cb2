#!/usr/bin/env bash
# Peak memory of the uninstaller and of setup reading a PG.UNI or PG.REC of a given size.
# Usage: scripts/measure-list-memory.sh [BUILD] [MB...]   (default build/default, 1 50 64)
# Each list holds lines naming files that do not exist, so the programs pass over them: what
# is measured is reading the list and holding its entries. "short" lines are "1 x", the most
# entries a file of that size can hold.
set -euo pipefail
build=${1:-build/default}
shift || true
sizes=${*:-1 50 64}
probe=$build/tests/bench/pgsetup_peak_rss
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
target='Program Files/Pelm/Pageglow'

# A list of about mb MiB: the header, then lines until the size is reached.
make_list() {  # file mb shape
    local lines
    if [ "$3" = short ]; then
        lines=$(( ($2 * 1048576 - 24) / 5 ))
        awk -v n="$lines" 'BEGIN { printf "<UnInstall Infomation>\r\n"
                                   for (i = 0; i < n; i++) printf "1 x\r\n" }' > "$1"
    else
        lines=$(( ($2 * 1048576 - 24) / 58 ))
        { printf '<UnInstall Infomation>\r\n'
          seq -f $'1 C:\\Program Files\\Pelm\\Pageglow\\Gone\\file-%09.0f.gif\r' 1 "$lines"; } > "$1"
    fi
}

boot() {  # root
    rm -rf "$1"
    printf 'expect-page 101\nclose\n' > "$work/boot.script"
    PGSETUP_MACHINE=$1 PGSETUP_VIEW=none PGSETUP_SCRIPT=$work/boot.script "$build/medium/setup"
    mkdir -p "$1/drive_c/$target"
}

# The uninstaller's peak with a list of one line in `target`, the setup's with no record.
uninstaller() {  # root
    cp "$build/medium/UnInstall.exe" "$1/drive_c/$target/"
    printf 'expect-page 201\nclick 2002\nexpect-page 202\nanswer OK\n' > "$work/remove.script"
    PGSETUP_MACHINE=$1 PGSETUP_VIEW=none PGSETUP_SCRIPT=$work/remove.script \
        "$probe" "$work/peak" "$1/drive_c/$target/UnInstall.exe" > /dev/null 2>&1 || true
    cut -d' ' -f1 "$work/peak"
}
setup() {  # root
    printf 'click 1001\nclick 1001\nclick 1007\nexpect-page 109\nclick 1014\n' \
        > "$work/install.script"
    PGSETUP_MACHINE=$1 PGSETUP_VIEW=none PGSETUP_SCRIPT=$work/install.script \
        "$probe" "$work/peak" "$build/medium/setup" > /dev/null 2>&1 || true
    cut -d' ' -f1 "$work/peak"
}

root=$work/root
boot "$root"
printf '<UnInstall Infomation>\r\n1 C:\\x\r\n' > "$root/drive_c/$target/PG.UNI"
base_uninstaller=$(uninstaller "$root")
boot "$root"
base_setup=$(setup "$root")
echo "baselines: uninstaller with a one-line PG.UNI $base_uninstaller KiB," \
     "setup installing with no PG.REC $base_setup KiB"
echo "file                               bytes   uninstaller +KiB (x size)   setup +KiB (x size)"
for mb in $sizes; do
    for shape in long short; do
        boot "$root"
        make_list "$root/drive_c/$target/PG.UNI" "$mb" "$shape"
        bytes=$(stat -c %s "$root/drive_c/$target/PG.UNI")
        u=$(( $(uninstaller "$root") - base_uninstaller ))
        boot "$root"
        make_list "$root/drive_c/$target/PG.REC" "$mb" "$shape"
        s=$(( $(setup "$root") - base_setup ))
        awk -v mb="$mb" -v shape="$shape" -v b="$bytes" -v u="$u" -v s="$s" 'BEGIN {
            printf "%3d MiB, %-5s lines %12d %10d (%.2f) %12d (%.2f)\n",
                   mb, shape, b, u, u * 1024 / b, s, s * 1024 / b }'
    done
done
