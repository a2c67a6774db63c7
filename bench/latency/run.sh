#!/usr/bin/env bash
# The latency table in one run: Lumora, mpv and ffplay on the same frames, one after another,
# on one virtual X server, in a network namespace of its own (the viewer's fixed port 9046).
#   bench/latency/run.sh [SIZE...]        default: 640x480 1280x720 1920x1080 3840x2160
# Environment: CPUS (default 0,1: the cores everything runs on), SECONDS_PACED (default 10),
# VIEWERS (default "lumora-one-core lumora mpv ffplay"; lumora-one-core is Lumora with every
# frame decoded on its receive thread; lumora-reference is another build's Lumora on one thread,
# REFERENCE_LUMORA, to compare two versions in one run), BUILD (default build).
# After the viewers, one core's TurboJPEG decode time of each size's frames.
# Writes the rows to out/latency/table.md and prints the table.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${LATENCY_IN_NAMESPACE:-}" ]; then
  export LATENCY_IN_NAMESPACE=1
  exec unshare -r -n sh -c 'ip link set lo up; exec bash "$0" "$@"' "$0" "$@"
fi
build=${BUILD:-build}
cpus=${CPUS:-0,1}
seconds=${SECONDS_PACED:-10}
viewers=${VIEWERS:-lumora-one-core lumora mpv ffplay}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(640x480 1280x720 1920x1080 3840x2160)
out=out/latency
mkdir -p "$out"
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
# A display number nobody uses, far from the low numbers that other programs pick.
display=""
for n in $(seq 170 260); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "run.sh: no free display number" >&2; exit 1; }
taskset -c "$cpus" Xvfb ":$display" -screen 0 4000x2400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb

rows=$out/rows.md
: >"$rows"
for size in "${sizes[@]}"; do
  for restart in 0 1; do
    for viewer in $viewers; do
      case $viewer in
        lumora) feed=records; cmd=(env LUMORA_DECODE_THREADS=2 "$build/bin/Lumora" 127.0.0.1) ;;
        lumora-one-core) feed=records
          cmd=(env LUMORA_DECODE_THREADS=1 "$build/bin/Lumora" 127.0.0.1) ;;
        lumora-reference) feed=records
          cmd=(env LUMORA_DECODE_THREADS=1 "${REFERENCE_LUMORA:?REFERENCE_LUMORA names a Lumora}"
               127.0.0.1) ;;
        mpv) feed=multipart
          cmd=(mpv --profile=low-latency --untimed --vo=x11 --no-audio --no-border --geometry=0:0
               --no-config --really-quiet http://127.0.0.1:8090/) ;;
        ffplay) feed=multipart
          cmd=(ffplay -loglevel quiet -fflags nobuffer -flags low_delay -framedrop -an -noborder
               -left 0 -top 0 -f mpjpeg http://127.0.0.1:8090/) ;;
        *) echo "run.sh: unknown viewer $viewer" >&2; exit 2 ;;
      esac
      name=$viewer
      timeout -k 5 180 taskset -c "$cpus" "$build/bin/bench_latency_probe" --feed "$feed" --size "$size" \
        --restart-rows "$restart" --seconds "$seconds" --xserver-pid "$xvfb" --name "$name" \
        -- "${cmd[@]}" | tee -a "$rows" || echo "| $name | $size | $restart | failed |" >>"$rows"
    done
  done
done
decode=$out/decode.md
timeout -k 5 300 taskset -c "$cpus" "$build/bin/bench_slice_decode_time" "${sizes[@]}" >"$decode" ||
  echo "bench_slice_decode_time failed" >>"$decode"
{
  echo "| viewer | size | restart markers | latency median ms | p95 ms | p99 ms | faster quarter (p25) ms |" \
       "frames not seen | CPU of the viewer at 30 fps | CPU of the X server | frames/s taken unpaced | displayed |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
  cat "$rows"
  echo
  echo "One core's TurboJPEG decode of the same frames (median of 120):"
  echo
  cat "$decode"
} >"$out/table.md"
cat "$out/table.md"
