#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, for CTest (the cross-compiling emulator)
# and the scripts: in the Wine prefix of the build folder, made on first use, with Wine's own
# messages off. With WINE_RUN_XVFB=WxH the program gets an X server of its own (Xvfb, which
# picks a free display) and that display only; the prefix's Wine server, whose desktop is bound
# to that X server, is ended with it, so such runs must take turns (CTest's RESOURCE_LOCK).
# Usage: wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail

program=$1
shift
bin=$(cd "$(dirname "$program")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$(dirname "$bin")/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs while the prefix is made; nothing here needs either.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      DISPLAY= wineboot -i >/dev/null 2>&1
      wineserver -w  # its desktop has no display; the next program must not join it
      "$(dirname "$0")/wine-fonts.sh"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

if [ -n "${WINE_RUN_XVFB:-}" ]; then
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 9 -screen 0 "${WINE_RUN_XVFB}x24" -nolisten tcp -noreset +extension XTEST \
    9>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  trap 'wineserver -k 2>/dev/null; kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fifo"' EXIT
  read -r -t 20 number <"$fifo" || { echo "wine-run: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
  status=0
  "$wine" "$program" "$@" || status=$?
  exit $status
fi
exec "$wine" "$program" "$@"
