#!/usr/bin/env bash
# Lumora.exe under Wine on camserver's Cinepak stream, beside ICDecompress alone on the same
# frames in the same run (bench/lumora_win32). Prints a table; asserts nothing.
#   scripts/bench-windows.sh [--size WxH] [--frames N] [--codec cinepak|msvideo1]
set -euo pipefail
cd "$(dirname "$0")/.."

size=640x480
frames=3000
codec=cinepak
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?}; shift 2 ;;
    --frames) frames=${2:?}; shift 2 ;;
    --codec) codec=${2:?}; shift 2 ;;
    -h | --help) sed -n '2,4s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "bench-windows: unknown option '$1'" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh windows >/dev/null
bash scripts/build.sh >/dev/null
scripts/build-windows.sh >/dev/null
cmake --build build-windows --target bench_lumora_vfw >/dev/null

# 120 distinct frames, recorded as camserver sends them to one viewer; FFmpeg's Cinepak encoder
# takes about half a second a frame at 640 x 480, so a recording is kept for the next run.
stream=build-windows/bench-$codec-$size.stream
if [ ! -s "$stream" ]; then
  log=$(mktemp)
  build/bin/camserver --port 0 --no-files --rate max --frames 120 --codec "$codec" --size "$size" \
    >"$log" &
  server=$!
  trap 'kill $server 2>/dev/null || true; rm -f "$log"' EXIT
  for _ in $(seq 50); do grep -q '^listening on' "$log" && break; sleep 0.1; done
  port=$(sed -n 's/^listening on \([0-9]*\).*/\1/p' "$log")
  [ -n "$port" ] || { echo "bench-windows: camserver did not start" >&2; exit 1; }
  echo "bench-windows: recording $stream"
  socat -u "TCP:127.0.0.1:$port" "CREATE:$stream.part"
  mv "$stream.part" "$stream"
fi

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
WINE_RUN_XVFB=1024x768 cmake/wine-run.sh build-windows/bin/bench_lumora_vfw.exe \
  "$stream" "Z:$(realpath build-windows/bin/Lumora.exe | tr / '\\')" "$frames"
