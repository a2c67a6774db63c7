#!/usr/bin/env bash
# The Windows viewer under Wine: the bundled camera server streams Cinepak, Lumora.exe shows it.
# Without a display both run on a virtual one and a screenshot is saved under out/demo-windows;
# with one, the demo runs until the Lumora window is closed.
#   scripts/windows-demo.sh [--codec cinepak|msvideo1|mjpeg|raw] [--size WxH] [--seconds N] [--installed]
# (FFmpeg's Cinepak encoder makes about two frames a second at 640 x 480, hence the smaller
# default size.)
set -euo pipefail
cd "$(dirname "$0")/.."

codec=cinepak
size=320x240
seconds=6
installed=0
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
    # The copy that Lumora-<version>-setup.exe installs (silently, over any earlier one) in the
    # demo's prefix, in place of the build's.
    --installed) installed=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "windows-demo: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh windows
bash scripts/build.sh
scripts/build-windows.sh >/dev/null 2>&1 || scripts/build-windows.sh
[ -f build-windows/bin/Lumora.exe ] || { echo "windows-demo: Lumora.exe was not built" >&2; exit 1; }

out=out/demo-windows
mkdir -p "$out"
out=$(realpath "$out")
# A Wine prefix of the demo's own, set up as a Traditional Chinese Windows: without it Wine draws
# the program's texts as empty boxes.
chinese=(env LANG=zh_TW.UTF-8 LC_ALL=zh_TW.UTF-8)
# No Linux menu entries for the prefix's Start menu (the installer makes Start-menu shortcuts).
export WINEPREFIX=$out/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

pids=()
# Wine's server keeps its socket in a folder it makes in the temporary folder: the demo gives it
# a temporary folder of its own and removes it at the end.
wine_tmp=$(mktemp -d)
# The programs end before the virtual display they are shown on, the last started first; Wine's
# own processes end with the viewer. Never fails, so that the demo's own exit status stands.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
    if [ "${pids[i]}" = "${viewer:-}" ]; then wineserver -k 2>/dev/null || true; fi
  done
  # The server of the demo's prefix, also when the viewer never started, before its folder goes.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$wine_tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export TMPDIR=$wine_tmp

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
args=(127.0.0.1)
if [ "$installed" = 1 ]; then
  setup=$(ls build-windows/Lumora-*-setup.exe | head -n 1)
  "${chinese[@]}" "$wine" "$setup" /S || { echo "windows-demo: $setup failed" >&2; exit 1; }
  location=$("$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumora' \
    /v InstallLocation | sed -n 's/.*REG_SZ *//p' | tr -d '\r')
  exe=$(winepath -u "$location\Lumora.exe" 2>/dev/null)
  [ -f "$exe" ] || { echo "windows-demo: the installer left no Lumora.exe" >&2; exit 1; }
  echo "windows-demo: running the installed $location\Lumora.exe as its Start-menu entry does"
  args=()
fi
(cd "$out" && exec "${chinese[@]}" "$wine" "$exe" "${args[@]}") &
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
