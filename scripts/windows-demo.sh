#!/usr/bin/env bash
# The Windows viewer under Wine: the bundled camera server streams Cinepak, Lumora.exe shows it.
# Without a display both run on a virtual one and a screenshot is saved under out/demo-windows;
# with one, the demo runs until the Lumora window is closed.
#   scripts/windows-demo.sh [--codec cinepak|msvideo1|mjpeg|raw] [--size WxH] [--seconds N]
# (FFmpeg's Cinepak encoder makes about two frames a second at 640 x 480, hence the smaller
# default size.)
set -euo pipefail
cd "$(dirname "$0")/.."

codec=cinepak
size=320x240
seconds=6
usage() { sed -n '2,7s/^# \{0,1\}//p' "$0"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --codec)
      case "${2:-}" in
        cinepak | msvideo1 | mjpeg | raw) codec=$2 ;;
        *) echo "windows-demo: --codec takes cinepak, msvideo1, mjpeg or raw" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --size)
      [[ "${2:-}" =~ ^[0-9]+x[0-9]+$ ]] || { echo "windows-demo: --size expects WxH" >&2; exit 2; }
      size=$2; shift 2 ;;
    --seconds)
      [[ "${2:-}" =~ ^[0-9]+$ ]] || { echo "windows-demo: --seconds expects a whole number" >&2; exit 2; }
      seconds=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "windows-demo: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target camserver
scripts/build-windows.sh >/dev/null 2>&1 || scripts/build-windows.sh
[ -f build-windows/bin/Lumora.exe ] || { echo "windows-demo: Lumora.exe was not built" >&2; exit 1; }

out=out/demo-windows
mkdir -p "$out"
out=$(realpath "$out")
# A Wine prefix of the demo's own, set up as a Traditional Chinese Windows: without it Wine draws
# the program's texts as empty boxes.
chinese=(env LANG=zh_TW.UTF-8 LC_ALL=zh_TW.UTF-8)
export WINEPREFIX=$out/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

pids=()
# The programs end before the virtual display they are shown on, the last started first; Wine's
# own processes end with the viewer.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
    [ "${pids[i]}" = "${viewer:-}" ] && { wineserver -k 2>/dev/null || true; }
  done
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
  [ -s "$out/display" ] || { echo "windows-demo: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(tr -d '\n' <"$out/display")"
  echo "windows-demo: no display, using the virtual display $DISPLAY"
  # A window manager draws the title bar, as on a desktop, in a face that reads Chinese well.
  title_font='<name>Noto Sans CJK TC</name><size>9</size><weight>Bold</weight>'
  cat >"$out/openbox-rc.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><theme>
  <font place="ActiveWindow">$title_font</font><font place="InactiveWindow">$title_font</font>
</theme></openbox_config>
EOF
  openbox --sm-disable --config-file "$out/openbox-rc.xml" >/dev/null 2>&1 &
  pids+=($!)
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "windows-demo: making the Wine prefix (once)"
  "${chinese[@]}" wineboot -i >/dev/null 2>&1
  wineserver -w
  cmake/wine-fonts.sh
fi

build/bin/camserver --codec "$codec" --size "$size" --inbox "$out/inbox" >"$out/camserver.log" &
pids+=($!)
for _ in $(seq 50); do grep -q '^listening on' "$out/camserver.log" && break; sleep 0.1; done
# Lumora.exe saves its snapshots in the folder it is started in.
exe=$(realpath build-windows/bin/Lumora.exe)
(cd "$out" && exec "${chinese[@]}" "$wine" "$exe" 127.0.0.1) &
viewer=$!
pids+=($viewer)

if [ "$virtual" = 1 ]; then
  title="遠端影像: 127.0.0.1"
  window=""
  for _ in $(seq "$((seconds * 10 + 200))"); do
    window=$(xwininfo -name "$title" 2>/dev/null |
      sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p' || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || echo "windows-demo: no window titled '$title'; saving the whole screen" >&2
  sleep "$seconds"
  # The window with the frame the window manager gave it; the whole screen when it is not there.
  if [ -n "$window" ]; then
    import -frame -window "$window" "$out/lumora-windows.png"
  else
    import -window root "$out/lumora-windows.png"
  fi
  echo "windows-demo: screenshot saved to $out/lumora-windows.png"
else
  echo "windows-demo: close the Lumora window to end the demo"
  wait "$viewer" || true
fi
