#!/usr/bin/env bash
# The one run command: installs what is needed, builds, starts the bundled camera server and
# Lumora. On a machine without a display both run on a virtual one and a screenshot is saved.
#   scripts/demo.sh               camera server and viewer
#   scripts/demo.sh zoo [...]     the bot playing the bundled tile game (see scripts/zoo-demo.sh)
#   scripts/demo.sh windows [...] the camera server and Lumora.exe under Wine (scripts/windows-demo.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = zoo ]; then
  shift
  exec bash scripts/zoo-demo.sh "$@"
fi
if [ "${1:-}" = windows ]; then
  shift
  exec bash scripts/windows-demo.sh "$@"
fi

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ ! -f lumora/CMakeLists.txt ] || [ ! -f tools/camserver/CMakeLists.txt ]; then
  echo "demo: the viewer is not in this tree yet; showing the bot instead"
  exec bash scripts/zoo-demo.sh "$@"
fi
cmake --build build --target Lumora camserver

out=out/demo
mkdir -p "$out"
pids=()
# The programs end before the virtual display they are shown on, the last started first.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

virtual=0
if [ -z "${DISPLAY:-}" ]; then
  virtual=1
  : >"$out/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
  [ -s "$out/display" ] || { echo "demo: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(tr -d '\n' <"$out/display")"
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
  fi
  echo "demo: no display, using the virtual display $DISPLAY"
fi

build/bin/camserver --inbox "$out/inbox" &
pids+=($!)
sleep 1
build/bin/Lumora 127.0.0.1 &
viewer=$!
pids+=($viewer)

if [ "$virtual" = 1 ]; then
  sleep 5
  # The viewer's window, found by its title; the whole screen when it is not there.
  window=$(xwininfo -name "遠端影像: 127.0.0.1" 2>/dev/null |
    sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
  import -window "${window:-root}" "$out/lumora.png"
  echo "demo: screenshot saved to $(realpath "$out/lumora.png")"
else
  echo "demo: close the Lumora window to end the demo"
  wait "$viewer" || true
fi
