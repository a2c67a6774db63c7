#!/usr/bin/env bash
# The one run command: installs what is needed, builds, starts the bundled camera server and
# Lumora. On a machine without a display both run on a virtual one, under a window manager, and
# a screenshot of the window is saved to out/demo/lumora.png.
#   scripts/demo.sh               camera server and viewer
#   scripts/demo.sh --build-only  installs and builds what the demo and `cmake --install` need
#   scripts/demo.sh zoo [...]     the bot playing the bundled tile game (see scripts/zoo-demo.sh)
#   scripts/demo.sh windows [...] the camera server and Lumora.exe under Wine (scripts/windows-demo.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,8s/^# \{0,1\}//p' "$0"; }
build_only=0
case "${1:-}" in
  zoo) shift; exec bash scripts/zoo-demo.sh "$@" ;;
  windows) shift; exec bash scripts/windows-demo.sh "$@" ;;
  -h | --help) usage; exit 0 ;;
  --build-only) build_only=1; shift ;;
esac
if [ $# -gt 0 ]; then
  echo "demo: unknown option '$1'" >&2
  usage >&2
  exit 2
fi

bash scripts/setup.sh demo
bash scripts/build.sh
[ "$build_only" = 0 ] || exit 0

out=out/demo
mkdir -p "$out"
pids=()
runtime=""
# The programs end before the window manager and the virtual display they are shown on, the
# last started first. Never fails, so that the demo's own exit status stands.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if [ -n "$runtime" ]; then rm -rf "$runtime"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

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
    # Qt's runtime folder, removed with the demo.
    runtime=$(mktemp -d)
    export XDG_RUNTIME_DIR=$runtime
  fi
  echo "demo: no display, using the virtual display $DISPLAY"
  # A window manager draws the title bar, as on a desktop.
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
fi

build/bin/camserver --inbox "$out/inbox" >"$out/camserver.log" &
pids+=($!)
for _ in $(seq 50); do grep -q '^listening on' "$out/camserver.log" && break; sleep 0.1; done
build/bin/Lumora 127.0.0.1 &
viewer=$!
pids+=($viewer)

if [ "$virtual" = 1 ]; then
  title="遠端影像: 127.0.0.1"
  window=""
  for _ in $(seq 100); do
    window=$(xwininfo -name "$title" 2>/dev/null |
      sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p' || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  # Time for the video to start and the window to fit it.
  sleep 3
  # The window with the frame the window manager gave it; the whole screen when it is not there.
  if [ -n "$window" ]; then
    import -frame -window "$window" "$out/lumora.png"
  else
    echo "demo: no window titled '$title'; saving the whole screen" >&2
    import -window root "$out/lumora.png"
  fi
  echo "demo: screenshot saved to $(realpath "$out/lumora.png")"
else
  echo "demo: close the Lumora window to end the demo"
  wait "$viewer" || true
fi
