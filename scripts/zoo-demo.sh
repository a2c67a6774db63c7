#!/usr/bin/env bash
# zoo playing the bundled tile game. By default both run on a virtual display (Xvfb) and a
# screenshot is saved every few seconds; --real-display runs them on your own $DISPLAY instead,
# where zoo takes over your mouse.
#
#   scripts/zoo-demo.sh [--seconds N] [--every N] [--out DIR] [--seed N] [--real-display]
#
#   --seconds N     how long zoo plays (default 30)
#   --every N       seconds between screenshots (default 5)
#   --out DIR       where the screenshots and both programs' logs go (default out/zoo-demo-<time>)
#   --seed N        the game's seed (default 1)
#   --real-display  play on $DISPLAY: zoo moves and clicks the real mouse while it runs
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
every=5
seed=1
out="out/zoo-demo-$(date +%Y%m%d-%H%M%S)"
real=0
usage() { sed -n '2,13s/^# \{0,1\}//p' "$0"; }
number() { [[ "$2" =~ ^[0-9]+$ ]] || { echo "zoo-demo: $1 expects a whole number, got '$2'" >&2; exit 2; }; }
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) number "$1" "${2:-}"; seconds=$2; shift 2 ;;
    --every) number "$1" "${2:-}"; every=$2; shift 2 ;;
    --seed) number "$1" "${2:-}"; seed=$2; shift 2 ;;
    --out) [ -n "${2:-}" ] || { echo "zoo-demo: --out needs a folder" >&2; exit 2; }; out=$2; shift 2 ;;
    --real-display) real=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "zoo-demo: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
[ "$every" -ge 1 ] || every=1

bash scripts/setup.sh demo
bash scripts/build.sh

mkdir -p "$out"
pids=()
# The programs end before the virtual display they are shown on, the last started first.
# Never fails, so that the demo's own exit status stands.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "$real" = 1 ]; then
  if [ -z "${DISPLAY:-}" ]; then
    echo "zoo-demo: --real-display needs \$DISPLAY" >&2
    exit 2
  fi
  echo "zoo-demo: WARNING: zoo will move and click YOUR mouse on $DISPLAY for $seconds s."
  echo "zoo-demo: press Ctrl-C within 5 seconds to cancel; Ctrl-C later stops the demo."
  sleep 5
else
  # Xvfb picks a free display number and writes it to its standard output.
  Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp +extension XTEST >"$out/display.txt" \
    2>"$out/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$out/display.txt" ] && break; sleep 0.1; done
  [ -s "$out/display.txt" ] || { echo "zoo-demo: Xvfb did not start (see $out/xvfb.log)" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$out/display.txt")"
fi
echo "zoo-demo: display $DISPLAY, output in $out"

build/bin/tilegame --at 100,80 --seed "$seed" >"$out/tilegame.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^board ' "$out/tilegame.log" && break; sleep 0.1; done
grep -q '^board ' "$out/tilegame.log" || { echo "zoo-demo: the game did not start:" >&2; cat "$out/tilegame.log" >&2; exit 1; }

build/bin/zoo >"$out/zoo.log" 2>&1 &
pids+=($!)

shot=0
screenshot() {
  shot=$((shot + 1))
  local file
  file=$(printf '%s/shot-%03d.png' "$out" "$shot")
  # The game window only: the board origin is at 100,80 and the window reaches 6 pixels around.
  import -window root -crop 284x298+94+74 +repage "$file" 2>/dev/null && echo "zoo-demo: $file"
}
start=$SECONDS
while [ $((SECONDS - start)) -lt "$seconds" ]; do
  sleep "$every"
  screenshot
done
screenshot

kept=$(grep -c ' kept ' "$out/tilegame.log" || true)
rejected=$(grep -c ' rejected$' "$out/tilegame.log" || true)
specials=$(grep -c '^special ' "$out/tilegame.log" || true)
score=$(grep -o 'score [0-9]*' "$out/tilegame.log" | tail -n1 | cut -d' ' -f2)
echo "zoo-demo: $seconds s of play: $kept swaps kept, $rejected rejected, $specials special tiles used, score ${score:-0}"
