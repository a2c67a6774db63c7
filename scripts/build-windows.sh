#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64 into build-windows/bin (Lumora.exe, zoo.exe,
# tilegame.exe), packs them with a short README.txt into build-windows/Lumora-1.0.0.1-win64.zip,
# and builds their installer, build-windows/Lumora-1.0.0.1-setup.exe, with makensis.
# Extra arguments go to the build (for example: --target all).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh windows

options=(-DCMAKE_BUILD_TYPE=Release)
# The toolchain file is read when the folder is first configured only; given again, CMake warns
# that it went unused.
[ -f build-windows/CMakeCache.txt ] || options+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
command -v ccache >/dev/null &&
  options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-windows -G Ninja "${options[@]}"
cmake --build build-windows -j "$(nproc)" --target Lumora zoo tilegame windows_installer "$@"

version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=Lumora-$version-win64
stage=build-windows/package/$name
rm -rf build-windows/package
mkdir -p "$stage"
programs=(build-windows/bin/Lumora.exe build-windows/bin/zoo.exe build-windows/bin/tilegame.exe)
cp "${programs[@]}" "$stage/"
sed 's/$/\r/' cmake/README-windows.txt >"$stage/README.txt"
rm -f "build-windows/$name.zip"
(cd build-windows/package && cmake -E tar cf "../$name.zip" --format=zip "$name")
setup=build-windows/Lumora-$version-setup.exe
[ -f "$setup" ] || { echo "build-windows: no $setup (is nsis installed?)" >&2; exit 1; }
echo "build-windows: ${programs[*]}, build-windows/$name.zip and $setup"
