#!/usr/bin/env bash
# Builds qva.exe and the stand-in tools for Windows: the 32-bit product
# (build/win) and the x86-64 build of the same sources that runs under a
# 64-bit Wine (build/win64). Unless "win" is given, also the native tests
# against the simulation (build/native), with the end-to-end cases of each
# Wine flavour this host runs (or QVA_WINE_ARCH forces). Incremental: a
# second run only rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

cross() {  # build folder, toolchain file
  if [ ! -f "$1/CMakeCache.txt" ]; then
    cmake -S . -B "$1" -DCMAKE_TOOLCHAIN_FILE="$2" \
          -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$1" -j "$jobs" >/dev/null
}
cross build/win cmake/mingw-i686.cmake
cross build/win64 cmake/mingw-x86_64.cmake
# The same sources give the same bytes wherever they are built.
for exe in qva qvstage; do
  echo "$exe.exe: $(stat -c %s build/win/$exe.exe) bytes, sha256 $(sha256sum build/win/$exe.exe | cut -d' ' -f1)"
done

[ "${1:-}" = win ] && exit 0

# shellcheck source=../tests/e2e/flavour.sh
source tests/e2e/flavour.sh
choose_flavours all
echo "e2e: $(describe_choice)"

if [ ! -f build/native/CMakeCache.txt ]; then
  fuzz=OFF
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 && fuzz=ON
  cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DQVA_FUZZ="$fuzz" >/dev/null
fi
# Every run: the flavours follow the host and QVA_WINE_ARCH of this run.
emulated=OFF
[ "${win32_how:-}" = emulated ] && emulated=ON
cmake build/native -DQVA_WIN_BUILD_DIR="$PWD/build/win" \
      -DQVA_WIN64_BUILD_DIR="$PWD/build/win64" \
      -DQVA_E2E_FLAVOURS="${flavours// /;}" \
      -DQVA_E2E_WIN32_EMULATED="$emulated" >/dev/null
cmake --build build/native -j "$jobs" >/dev/null
