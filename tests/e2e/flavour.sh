#!/usr/bin/env bash
# Which Wine runs qva.exe on this host. Two flavours:
#   win32  the product, build/win, in a 32-bit prefix (32-bit Wine loader)
#   win64  the x86-64 build of the same sources, build/win64, in a 64-bit
#          prefix (64-bit Wine loader)
# The 32-bit Wine runs natively where the kernel runs 32-bit code (its
# loader starts). Elsewhere it runs under QEMU's user-mode emulation, in a
# private user namespace that wine_ns.sh makes for each run; nothing is
# registered machine-wide. Debian's `wine` wrapper takes the 32-bit loader
# whenever wine32 is installed, runnable or not, so each flavour names its
# loader and server itself.
#
# QVA_WINE_ARCH=win32|win64 forces one flavour; win32 on a host that can
# run it neither way is an error, never a silent switch.
#
# Source it; it defines functions only.

QVA_WINE_LIB=${QVA_WINE_LIB:-/usr/lib/wine}
qva_e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

host_runs_32bit() {
  "${QVA_WINE32_LOADER:-$QVA_WINE_LIB/wine}" --version >/dev/null 2>&1
}

# Whether the 32-bit loader starts under the emulation; when it does not,
# `emulation_why_not` says why, in a few words.
host_emulates_32bit() {
  local err
  err=$(bash "$qva_e2e_dir/wine_ns.sh" run \
          "${QVA_WINE32_LOADER:-$QVA_WINE_LIB/wine}" --version 2>&1 >/dev/null)
  case $? in
    0) return 0 ;;
    3) emulation_why_not=$(echo "$err" | head -n 1) ;;
    *) emulation_why_not="the 32-bit Wine loader does not start under it" ;;
  esac
  return 1
}

# choose_flavours all|one|native: sets `flavours` (win32 and/or win64, space
# separated), `flavour_why` and `win32_how` (native or emulated). "all"
# takes both, so that neither path goes stale; "one" takes the product's;
# "native" the product's only where it runs without the emulation, and
# win64 otherwise (for measurements that emulation would distort).
# Returns 1 after a one-line message on standard error when the choice is
# impossible.
choose_flavours() {
  local want=$1 forced=${QVA_WINE_ARCH:-}
  win32_how=
  case "$forced" in
    win32|win64|'') ;;
    *) echo "QVA_WINE_ARCH must be win32 or win64, not '$forced'" >&2
       return 1 ;;
  esac
  if [ "$forced" = win64 ]; then
    flavours=win64 flavour_why="forced by QVA_WINE_ARCH"
    return 0
  fi
  if [ "${QVA_WINE_NS:-}" = inside ]; then
    # Inside the emulation's namespace the 32-bit loader starts, but only
    # through it.
    win32_how=emulated
    flavour_why="32-bit Wine under QEMU user-mode emulation: this host runs no 32-bit code"
  elif host_runs_32bit; then
    win32_how=native flavour_why="this host runs 32-bit code"
  elif [ "$want" = native ] && [ -z "$forced" ]; then
    flavours=win64
    flavour_why="this host runs no 32-bit code, and the measurement takes no emulation"
    return 0
  elif host_emulates_32bit; then
    win32_how=emulated
    flavour_why="32-bit Wine under QEMU user-mode emulation: this host runs no 32-bit code"
  else
    echo "this host runs no 32-bit code, and QEMU's user-mode emulation cannot stand in: $emulation_why_not" >&2
    return 1
  fi
  if [ -n "$forced" ]; then
    flavours=win32 flavour_why="forced by QVA_WINE_ARCH; $flavour_why"
  elif [ "$want" = all ]; then
    flavours="win32 win64"
  else
    flavours=win32
  fi
}

describe_flavour() {
  case "$1" in
    win32) echo "32-bit build in a 32-bit prefix" ;;
    win64) echo "x86-64 build in a 64-bit prefix" ;;
  esac
}

# "32-bit build in a 32-bit prefix and x86-64 build in a 64-bit prefix
# (this host runs 32-bit code)" for the current `flavours`.
describe_choice() {
  local f text=
  for f in $flavours; do
    text="${text:+$text and }$(describe_flavour "$f")"
  done
  echo "$text ($flavour_why)"
}

# use_flavour win32|win64: the Wine of that flavour for everything that
# follows (WINEARCH, WINELOADER, WINESERVER), and the cross build it runs
# (flavour_build, which wine_lib.sh takes).
# shellcheck disable=SC2034
use_flavour() {
  local top
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  case "$1" in
    win32)
      export WINEARCH=win32 WINELOADER="$QVA_WINE_LIB/wine"
      export WINESERVER="$QVA_WINE_LIB/wineserver32"
      if [ "$win32_how" = emulated ]; then
        # The server is no part of what is tested, and the 64-bit one serves
        # 32-bit clients as it does in any multi-arch Wine: it runs natively.
        export WINESERVER="$QVA_WINE_LIB/wineserver64"
        # The 32-bit Wine wants the low 2 GiB of its address space as
        # Windows gives it, which QEMU otherwise takes only as needed.
        export QEMU_RESERVED_VA=0x7fff0000
      fi
      flavour_build="$top/build/win" ;;
    win64)
      export WINEARCH=win64 WINELOADER="$QVA_WINE_LIB/wine64"
      export WINESERVER="$QVA_WINE_LIB/wineserver64"
      flavour_build="$top/build/win64" ;;
    *) echo "no such flavour: $1" >&2; return 1 ;;
  esac
}

# enter_flavour_namespace SCRIPT [ARG...]: where the flavour in use runs
# under the emulation, runs SCRIPT again with its arguments inside the
# emulation's namespace and ends with its status: the test run's namespace
# when QVA_E2E_PREFIX has one (hold_namespace), else a namespace of its
# own. Elsewhere, and inside, returns at once.
enter_flavour_namespace() {
  [ "${win32_how:-}" = emulated ] && [ "${WINEARCH:-}" = win32 ] &&
    [ "${QVA_WINE_NS:-}" != inside ] || return 0
  export QVA_WINE_NS=inside
  local held=${QVA_E2E_PREFIX:-}.ns
  # A namespace that has ended leaves its first process without one.
  if [ -n "${QVA_E2E_PREFIX:-}" ] && [ -s "$held" ] &&
     [ -e "/proc/$(cut -d' ' -f1 "$held")/ns/mnt" ]; then
    exec bash "$qva_e2e_dir/wine_ns.sh" join "$held" bash "$@"
  fi
  exec bash "$qva_e2e_dir/wine_ns.sh" run bash "$@"
}

# hold_namespace WATCHED: under the emulation, a namespace for the test run
# of QVA_E2E_PREFIX that its cases enter, and that ends with process
# WATCHED (the test driver) or at release_namespace.
hold_namespace() {
  [ "${win32_how:-}" = emulated ] && [ "${QVA_WINE_NS:-}" != inside ] || return 0
  bash "$qva_e2e_dir/wine_ns.sh" end "$QVA_E2E_PREFIX.ns"
  bash "$qva_e2e_dir/wine_ns.sh" hold "$QVA_E2E_PREFIX.ns" "$1"
}
release_namespace() {
  [ -n "${QVA_E2E_PREFIX:-}" ] || return 0
  bash "$qva_e2e_dir/wine_ns.sh" end "$QVA_E2E_PREFIX.ns"
}
