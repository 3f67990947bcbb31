#!/usr/bin/env bash
# Which Wine runs qva.exe on this host. Two flavours:
#   win32  the product, build/win, in a 32-bit prefix (32-bit Wine loader)
#   win64  the x86-64 build of the same sources, build/win64, in a 64-bit
#          prefix (64-bit Wine loader), for hosts whose kernel runs no
#          32-bit code at all
# A host runs 32-bit code when the 32-bit Wine loader starts. Debian's
# `wine` wrapper takes that loader whenever wine32 is installed, installed
# or not runnable, so each flavour names its loader and server itself.
#
# QVA_WINE_ARCH=win32|win64 forces one flavour; win32 on a host that cannot
# run it is an error, never a silent switch.
#
# Source it; it defines functions only.

QVA_WINE_LIB=${QVA_WINE_LIB:-/usr/lib/wine}

host_runs_32bit() {
  "${QVA_WINE32_LOADER:-$QVA_WINE_LIB/wine}" --version >/dev/null 2>&1
}

# choose_flavours all|one: sets `flavours` (win32 and/or win64, space
# separated) and `flavour_why`. "all" takes both where the host runs both,
# so that neither path goes stale; "one" takes the product's where it can.
# Returns 1 after a message on standard error when the choice is impossible.
choose_flavours() {
  local want=$1
  case "${QVA_WINE_ARCH:-}" in
    win32)
      if ! host_runs_32bit; then
        echo "QVA_WINE_ARCH=win32, but this host runs no 32-bit code" \
             "(the 32-bit Wine loader does not start); use QVA_WINE_ARCH=win64" \
             "or leave it unset" >&2
        return 1
      fi
      flavours=win32 flavour_why="forced by QVA_WINE_ARCH" ;;
    win64)
      flavours=win64 flavour_why="forced by QVA_WINE_ARCH" ;;
    '')
      if host_runs_32bit; then
        flavour_why="this host runs 32-bit code"
        if [ "$want" = all ]; then flavours="win32 win64"; else flavours=win32; fi
      else
        flavours=win64 flavour_why="this host runs no 32-bit code"
      fi ;;
    *)
      echo "QVA_WINE_ARCH must be win32 or win64, not '$QVA_WINE_ARCH'" >&2
      return 1 ;;
  esac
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
# follows (WINEARCH, WINELOADER, WINESERVER), and the cross build it runs.
use_flavour() {
  local top
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  case "$1" in
    win32)
      export WINEARCH=win32 WINELOADER="$QVA_WINE_LIB/wine"
      export WINESERVER="$QVA_WINE_LIB/wineserver32"
      flavour_build="$top/build/win" ;;
    win64)
      export WINEARCH=win64 WINELOADER="$QVA_WINE_LIB/wine64"
      export WINESERVER="$QVA_WINE_LIB/wineserver64"
      flavour_build="$top/build/win64" ;;
    *) echo "no such flavour: $1" >&2; return 1 ;;
  esac
}
