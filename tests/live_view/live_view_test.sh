#!/usr/bin/env bash
# The live view is reachable from this machine alone: it starts the real setup of a build's
# medium in scripts/live-view.sh (on a fresh machine root), then a VNC client on the loopback
# address gets the server's greeting, while one on each of the machine's own other addresses is
# refused. Skipped (77) where the live view's programs are missing or the machine has no other
# address.
#   bash live_view_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build=$2
for tool in Xvfb x11vnc icewm icewmbg; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (bash scripts/install-deps.sh)"; exit 77; }
done

# The machine's own addresses other than loopback (IPv6 ones in brackets for /dev/tcp).
addresses=()
for address in $(hostname -I 2>/dev/null || true); do
  case $address in
    127.*|::1) ;;
    *) addresses+=("$address") ;;
  esac
done

work=$(mktemp -d)
live=""
finish() {
  [ -z "$live" ] || { kill "$live" 2>/dev/null; wait "$live" 2>/dev/null; }
  rm -rf "$work"
}
trap finish EXIT

# A connection from this shell to ADDRESS:PORT: prints the server's first 12 bytes, or fails.
greeting() {
  timeout 10 bash -c 'exec 3<>"/dev/tcp/$1/$2" || exit 1; head -c 12 <&3' _ "$1" "$2" 2>/dev/null
}

# A port nothing listens on yet.
port=""
for candidate in $(seq $((20000 + $$ % 20000)) $((20000 + $$ % 20000 + 50))); do
  greeting 127.0.0.1 "$candidate" >/dev/null || { port=$candidate; break; }
done
[ -n "$port" ] || { echo "FAIL: no free port"; exit 1; }

PGSETUP_MACHINE=$work/machine PGSETUP_VNC_PORT=$port \
  bash "$source_dir/scripts/live-view.sh" "$build/medium/setup" >"$work/live.log" 2>&1 &
live=$!
# Up to 90 s for the view to come up (it prints its line once the server listens).
for _ in $(seq 900); do
  grep -q "^Live view:" "$work/live.log" && break
  kill -0 "$live" 2>/dev/null || break
  sleep 0.1
done
grep -q "^Live view:" "$work/live.log" || { cat "$work/live.log"; echo "FAIL: the live view did not start"; exit 1; }

failed=0
banner=$(greeting 127.0.0.1 "$port" || true)
if [[ $banner == "RFB "* ]]; then
  echo "ok: 127.0.0.1:$port greets: $banner"
else
  echo "FAIL: 127.0.0.1:$port gave '$banner', not a VNC greeting"
  failed=1
fi
for address in "${addresses[@]}"; do
  target=$address
  [[ $address == *:* ]] && target="[$address]"
  if greeting "$address" "$port" >/dev/null; then
    echo "FAIL: $target:$port accepted a connection"
    failed=1
  else
    echo "ok: $target:$port refused"
  fi
done
kill -0 "$live" 2>/dev/null || { cat "$work/live.log"; echo "FAIL: the live view ended early"; failed=1; }
[ ${#addresses[@]} -gt 0 ] || { [ $failed -eq 0 ] && { echo "SKIP: the machine has no address but loopback"; exit 77; }; }
if [ $failed -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit $failed
