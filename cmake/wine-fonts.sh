#!/usr/bin/env bash
# Sets up the fonts of the Wine prefix $WINEPREFIX (already made): Noto Sans CJK TC for the
# Windows fonts the programs ask for (wine-fonts.reg beside this script).
set -euo pipefail
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
reg=$(realpath "$(dirname "$0")/wine-fonts.reg")
DISPLAY= "$wine" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
wineserver -w
