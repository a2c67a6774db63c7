#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, for CTest (the cross-compiling emulator)
# and the scripts: in the Wine prefix of the build folder, made on first use, with Wine's own
# messages off. With WINE_RUN_XVFB=WxH the program gets an X server of its own (Xvfb, which
# picks a free display) and that display only; the prefix's Wine server, whose desktop is bound
# to that X server, is ended with it, so such runs must take turns (CTest's RESOURCE_LOCK).
# With WINE_RUN_OWN_PREFIX=1 the program runs in a copy of that prefix of its own, removed after
# it (its Wine server and desktop its own too, so such runs need not take turns); with
# WINE_RUN_PRIVATE_NETWORK=1 in a network of its own (unshare -n), where the fixed ports are its
# own.
# Usage: wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail

if [ "${WINE_RUN_PRIVATE_NETWORK:-0}" = 1 ]; then
  export WINE_RUN_PRIVATE_NETWORK=0
  exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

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

own=""
if [ "${WINE_RUN_OWN_PREFIX:-0}" = 1 ]; then
  # The folders of the system's libraries (most of the prefix, never written) are linked, the
  # rest, which Wine writes (the registry, the user's folders), copied.
  own=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
  windows=drive_c/windows
  tar -C "$WINEPREFIX" --exclude="./$windows/system32" --exclude="./$windows/syswow64" -cf - . |
    tar -C "$own" -xf -
  for folder in system32 syswow64; do
    [ ! -d "$WINEPREFIX/$windows/$folder" ] || cp -al "$WINEPREFIX/$windows/$folder" "$own/$windows/"
  done
  export WINEPREFIX=$own
fi
# Never fails, so that the program's exit status stands.
end_own_prefix() {
  [ -n "$own" ] || return 0
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$own" || echo "wine-run: could not remove $own" >&2
}

if [ -n "${WINE_RUN_XVFB:-}" ]; then
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 9 -screen 0 "${WINE_RUN_XVFB}x24" -nolisten tcp -noreset +extension XTEST \
    9>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  # Each step may find its process gone already; none may keep the next from running.
  trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true
    wait $xvfb 2>/dev/null || true; rm -f "$fifo"; end_own_prefix' EXIT
  read -r -t 20 number <"$fifo" || { echo "wine-run: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
  status=0
  "$wine" "$program" "$@" || status=$?
  exit $status
fi
if [ -n "$own" ]; then
  trap end_own_prefix EXIT
  status=0
  "$wine" "$program" "$@" || status=$?
  exit $status
fi
exec "$wine" "$program" "$@"
