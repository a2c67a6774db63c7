#!/usr/bin/env bash
# Configures build/ (RelWithDebInfo, Ninja) and builds the programs with everything
# `cmake --install build` takes (the target install_set), plus any targets given. The demos and
# scripts/package.sh build through it, so that the install works after any of them.
#   scripts/build.sh [TARGET...]
# A new build folder gets the programs alone (-DLUMORA_BUILD_TESTS=OFF: no GoogleTest needed);
# one that exists keeps its setting (scripts/test.sh builds the tests into the same folder).
set -euo pipefail
cd "$(dirname "$0")/.."

options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -f build/CMakeCache.txt ] || options+=(-DLUMORA_BUILD_TESTS=OFF)
command -v ccache >/dev/null &&
  options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja "${options[@]}" >/dev/null
cmake --build build --target install_set "$@"
