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
# Brings both cross compilers: i686 (the product) and x86-64.
{ have_cmd i686-w64-mingw32-g++ && have_cmd x86_64-w64-mingw32-g++; } ||
  need+=(mingw-w64)
have_cmd wine || need+=(wine)
# The 32-bit Wine the win32 prefixes run on (natively where the kernel runs
# 32-bit code), and the 64-bit Wine of the win64 prefixes.
have_pkg wine32:i386 || need+=(wine32:i386)
have_pkg wine64 || need+=(wine64)
# Where the kernel runs no 32-bit code, the 32-bit Wine runs under QEMU's
# user-mode emulation, registered for i386 programs only inside a private
# namespace of the test run (tests/e2e/wine_ns.sh). Debian registers no
# i386 handler of its own on an x86-64 host; unshare and nsenter come with
# util-linux, which every Debian has.
have_cmd qemu-i386-static || need+=(qemu-user-static)
# ps, pgrep and pkill, which the end-to-end harness uses to find and end
# Wine's processes; a minimal Debian image has none of them.
have_cmd pkill || need+=(procps)
# script, which runs qvstage.exe under a pseudo-terminal, Wine's console on
# a Unix terminal, for the case of what it shows there (every Debian has it).
have_cmd script || need+=(bsdutils)
# The harness's parsers (tests/e2e/parsers.py) run in Debian's own Python,
# and shellcheck checks the harness and these scripts as a test.
[ -x /usr/bin/python3 ] || need+=(python3)
have_cmd shellcheck || need+=(shellcheck)

# The locale of the case of a Japanese user: Wine reads the programs' ANSI
# text and file names in the Unix locale's code page only where it is
# installed (the harness's own, C.UTF-8, every Debian has).
have_cmd localedef || need+=(locales)
japanese() { locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; }

if [ "${#need[@]}" -eq 0 ]; then
  japanese || localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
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
japanese || localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
