#!/usr/bin/env bash
# Installs what building, testing and the demo need on a Debian machine (as
# root), and does nothing when everything is already there.
set -euo pipefail

have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

need=()
have_cmd cmake || need+=(cmake)
have_cmd g++ || need+=(g++)
have_cmd make || need+=(make)
have_cmd clang++ || need+=(clang)
# libFuzzer and the sanitizer runtimes for clang.
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-dev)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
have_cmd i686-w64-mingw32-g++ || need+=(mingw-w64)
have_cmd wine || need+=(wine)
# The 32-bit Wine the throwaway win32 prefixes run on.
have_pkg wine32:i386 || need+=(wine32:i386)

if [ "${#need[@]}" -eq 0 ]; then
  exit 0
fi

echo "installing: ${need[*]}"
if printf '%s\n' "${need[@]}" | grep -q ':i386$' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
