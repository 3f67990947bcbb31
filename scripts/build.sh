#!/usr/bin/env bash
# Builds qva.exe and the stand-in tools for 32-bit Windows (build/win) and,
# unless "win" is given, the native tests against the simulation
# (build/native). Incremental: a second run only rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

if [ ! -f build/win/CMakeCache.txt ]; then
  cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build/win -j "$jobs" >/dev/null

[ "${1:-}" = win ] && exit 0

if [ ! -f build/native/CMakeCache.txt ]; then
  fuzz=OFF
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 && fuzz=ON
  cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DQVA_FUZZ="$fuzz" -DQVA_WIN_BUILD_DIR="$PWD/build/win" >/dev/null
fi
cmake --build build/native -j "$jobs" >/dev/null
