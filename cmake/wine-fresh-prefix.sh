#!/usr/bin/env bash
# Makes a fresh Wine prefix at PREFIX (removing any old one), without a display, and waits for
# its Wine server to end; or, with --remove, removes it. For suites that change the prefix (an
# installer's tests), so that they start clean and leave the build's shared prefix alone.
# Usage: wine-fresh-prefix.sh [--remove] PREFIX
set -euo pipefail

remove=0
[ "${1:-}" = --remove ] && { remove=1; shift; }
prefix=${1:?usage: wine-fresh-prefix.sh [--remove] PREFIX}
export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko dialogs, and no Linux menu entries for the prefix's Start menu.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}

[ -d "$prefix" ] && { wineserver -k 2>/dev/null || true; }
rm -rf "$prefix"
[ "$remove" = 1 ] && exit 0
mkdir -p "$prefix"
DISPLAY= wineboot -i >/dev/null 2>&1
wineserver -w
[ -f "$prefix/system.reg" ] || { echo "wine-fresh-prefix: wineboot made no prefix" >&2; exit 1; }
