#!/usr/bin/env bash
# The one test command: installs what is needed, builds, runs every test, then does the same
# with AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows cross build and its tests
# under Wine. Exits non-zero on any failure.
# --no-windows (or LUMORA_SKIP_WINDOWS=1) leaves the Windows pass out.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=1
[ "${LUMORA_SKIP_WINDOWS:-0}" = 1 ] && windows=0
for arg in "$@"; do
  case $arg in
    --no-windows) windows=0 ;;
    *) echo "test.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh

jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  echo "=== configure $dir"
  cmake -S . -B "$dir" -G Ninja "$@"
  echo "=== build $dir"
  cmake --build "$dir" -j "$jobs"
  echo "=== test $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON

# The fuzz targets, built with clang and libFuzzer, each run briefly from its seed corpus.
scripts/fuzz.sh -t 15

# The Windows pass: the programs and their zip, the test programs, then the suites under Wine in
# one Wine prefix of the build folder, made once for the run; its server ends with the run.
if [ "$windows" = 1 ]; then
  echo "=== build build-windows"
  scripts/build-windows.sh
  cmake --build build-windows -j "$jobs"
  echo "=== test build-windows (Wine)"
  export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  rm -rf "$WINEPREFIX"
  DISPLAY= wineboot -i >/dev/null 2>&1
  wineserver -w  # made without a display: each test starts the desktop on its own X server
  cmake/wine-fonts.sh
  status=0
  ctest --test-dir build-windows --output-on-failure -j "$jobs" --timeout 300 || status=$?
  wineserver -k 2>/dev/null || true
  [ "$status" = 0 ] || exit "$status"
fi

echo "=== all tests passed"
