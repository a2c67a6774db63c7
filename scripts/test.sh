#!/usr/bin/env bash
# The one test command: installs what is needed, builds, runs every test, then does the same
# with AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows cross build and its tests
# under Wine. Beside the suites it checks what a new user meets: the install after the demo's
# build on a fresh clone, the demos' exit statuses, and configure and build output free of
# warnings. Exits non-zero on any failure.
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

groups=(test)
[ "$windows" = 0 ] || groups+=(windows)
bash scripts/setup.sh "${groups[@]}"

jobs=$(nproc)
source=$PWD

# Fails, showing them, when the log holds a compiler or CMake warning or a package not found.
expect_no_warnings() {
  local log=$1
  if grep -E -n 'warning:|CMake Warning|Could NOT find' "$log" >&2; then
    echo "test.sh: warnings above in $log" >&2
    exit 1
  fi
}

# run_suite <dir> <target> <ctest selection...> -- <cmake options...>
run_suite() {
  local dir=$1 target=$2; shift 2
  local select=()
  while [ "$1" != -- ]; do select+=("$1"); shift; done
  shift
  echo "=== configure $dir"
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja -DLUMORA_BUILD_TESTS=ON "$@" 2>&1 | tee "$dir/configure.log"
  expect_no_warnings "$dir/configure.log"
  echo "=== build $dir"
  cmake --build "$dir" -j "$jobs" --target "$target" 2>&1 | tee "$dir/build.log"
  expect_no_warnings "$dir/build.log"
  echo "=== test $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "${select[@]}"
}

# A private network for what listens on the fixed ports, where one can be made.
private_network() {
  if unshare -n true 2>/dev/null; then
    unshare -n sh -c 'ip link set lo up 2>/dev/null || true; exec "$@"' sh "$@"
  else
    "$@"
  fi
}

# Runs a demo as a user without a display does, with a temporary folder of its own: it must end
# with status 0, save its screenshot and leave nothing in the temporary folder.
check_demo() {
  local shot=$1; shift
  local tmp status=0
  tmp=$(mktemp -d)
  rm -f "$shot"
  echo "=== demo: $*"
  TMPDIR=$tmp private_network env -u DISPLAY -u WAYLAND_DISPLAY "$@" || status=$?
  if [ "$status" != 0 ]; then
    echo "test.sh: '$*' ended with status $status" >&2
    exit 1
  fi
  [ -s "$shot" ] || { echo "test.sh: '$*' saved no $shot" >&2; exit 1; }
  if [ -n "$(ls -A "$tmp")" ]; then
    echo "test.sh: '$*' left in the temporary folder:" >&2
    ls -la "$tmp" >&2
    exit 1
  fi
  rmdir "$tmp"
}

# The compiler cache, where there is one, shared by the normal build and the fresh clone below:
# paths relative to the tree, so that the clone finds the normal build's objects. Where the
# machine's cache is off (CCACHE_DISABLE, as on a machine that keeps nothing between runs), the
# two builds share a cache of this run's own, removed at the end, for the programs' objects
# alone (the clone builds nothing else; a miss costs a fifth more than a compile): the clone
# compiles nothing again.
# Without a cache for the suites' compiles, GoogleTest's header is precompiled once for them in
# the Linux builds (a cache cannot serve compiles that use it).
ccache_options=()
normal_options=(-DLUMORA_LAUNCH_TEST_COMPILES=ON -DLUMORA_TEST_PCH=ON)
pch_option=-DLUMORA_TEST_PCH=ON
run_cache=""
if command -v ccache >/dev/null; then
  ccache_options=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  if [ -n "${CCACHE_DISABLE:-}" ]; then
    run_cache=$(mktemp -d)
    trap 'rm -rf "$run_cache"' EXIT
    normal_options=(-DLUMORA_LAUNCH_TEST_COMPILES=OFF -DLUMORA_TEST_PCH=ON)
  else
    normal_options=(-DLUMORA_LAUNCH_TEST_COMPILES=ON -DLUMORA_TEST_PCH=OFF)
    pch_option=-DLUMORA_TEST_PCH=OFF
  fi
fi
# with_shared_cache <tree> <command...>: the command with the cache shared by the two builds.
with_shared_cache() (
  if [ -n "$run_cache" ]; then
    unset CCACHE_DISABLE
    export CCACHE_DIR=$run_cache
  fi
  export CCACHE_BASEDIR=$1 CCACHE_NOHASHDIR=true
  shift
  "$@"
)
# The normal build keeps the flags a user's build has, so that the clone's build finds its
# objects; the suites, benchmarks and fuzz replays alone are compiled cheaper, optimized for
# debugging with line tables (all that a failing test's report needs), the programs they test
# keeping the build type's flags.
with_shared_cache "$source" run_suite build all -- -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  '-DLUMORA_TEST_COMPILE_OPTIONS=-Og;-g1' "${ccache_options[@]}" "${normal_options[@]}"

# The README's install step after the README's run command, on a clone that has built nothing
# else.
echo "=== install after the demo's build, on a fresh clone"
clone=$(mktemp -d)
git clone -q "$source" "$clone/src"
(cd "$clone/src" && with_shared_cache "$clone/src" scripts/demo.sh --build-only)
cmake --install "$clone/src/build" --prefix "$clone/prefix" >/dev/null
for program in Lumora zoo lumora-camserver lumora-tilegame; do
  [ -x "$clone/prefix/bin/$program" ] || { echo "test.sh: the install holds no $program" >&2; exit 1; }
done
rm -rf "$clone"

check_demo out/demo/lumora.png scripts/demo.sh
check_demo out/demo-check/zoo/shot-001.png scripts/demo.sh zoo --seconds 2 --every 1 \
  --out out/demo-check/zoo

# Under the sanitizers: the suites where they find faults (the cores, codecs, transfer, hostile
# peers, fuzz replays), not a second run of every window test of the real programs. Line tables
# are all a report needs; full debug information is most of the compile and link time there.
run_suite build-asan sanitizer_suites -L sanitizer -- -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 "$pch_option" "${ccache_options[@]}"

# ThreadSanitizer over the frames and slices decoded side by side: a build of those two suites
# alone, run without address randomisation, which ThreadSanitizer needs under some kernels' wide
# mmap randomisation. Left out: the count of the process's threads, to which ThreadSanitizer adds
# one of its own.
echo "=== configure build-tsan"
mkdir -p build-tsan
cmake -S . -B build-tsan -G Ninja -DLUMORA_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1' '-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1' \
  -DSANITIZE_THREAD=ON "$pch_option" "${ccache_options[@]}" 2>&1 | tee build-tsan/configure.log
expect_no_warnings build-tsan/configure.log
cmake --build build-tsan -j "$jobs" --target thread_sanitizer_suites 2>&1 | tee build-tsan/build.log
expect_no_warnings build-tsan/build.log
echo "=== test build-tsan"
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 300 -L thread_sanitizer \
  -E 'ThreadsStartWithTheObjectAndAreGoneWhenItIs'

# The fuzz targets, built with clang and libFuzzer, each run briefly from its seed corpus.
scripts/fuzz.sh -t 15 -p 2

# The Windows pass: the programs and their zip, the test programs (the suites optimized for
# debugging, the programs keeping their Release flags), then the suites under Wine in one Wine
# prefix of the build folder, made fresh for the run while the build runs; its server ends with
# the run.
if [ "$windows" = 1 ]; then
  export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  prefix_log=$(mktemp)
  (
    rm -rf "$WINEPREFIX"
    DISPLAY= wineboot -i >/dev/null 2>&1
    wineserver -w  # made without a display: each test starts the desktop on its own X server
    cmake/wine-fonts.sh
  ) >"$prefix_log" 2>&1 &
  prefix_pid=$!
  echo "=== build build-windows"
  windows_options=(-DCMAKE_BUILD_TYPE=Release -DLUMORA_TEST_COMPILE_OPTIONS=-Og)
  [ -f build-windows/CMakeCache.txt ] ||
    windows_options+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
  mkdir -p build-windows
  {
    cmake -S . -B build-windows -G Ninja -DLUMORA_BUILD_TESTS=ON "${windows_options[@]}"
    scripts/build-windows.sh
  } 2>&1 | tee build-windows/programs.log
  expect_no_warnings build-windows/programs.log
  cmake --build build-windows -j "$jobs" 2>&1 | tee build-windows/build.log
  expect_no_warnings build-windows/build.log
  echo "=== Wine prefix for the suites"
  if ! wait "$prefix_pid"; then
    cat "$prefix_log" >&2
    echo "test.sh: the Wine prefix could not be made" >&2
    exit 1
  fi
  rm -f "$prefix_log"
  check_demo out/demo-windows/lumora-windows.png scripts/demo.sh windows --seconds 1
  echo "=== test build-windows (Wine)"
  # One suite more than the cores: the Wine suites wait on Wine and their windows more than they
  # compute (at one a core, half of two cores' time went unused).
  status=0
  ctest --test-dir build-windows --output-on-failure -j "$((jobs + 1))" --timeout 300 || status=$?
  wineserver -k 2>/dev/null || true
  [ "$status" = 0 ] || exit "$status"
fi

echo "=== all tests passed"
