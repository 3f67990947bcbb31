#!/usr/bin/env bash
# The choice of Wine flavour, on the three kinds of host: one whose 32-bit
# loader starts, one where it starts only under the emulation's namespace,
# and one where neither works. The namespace is real (wine_ns.sh); the
# loaders are stand-ins, so no emulator runs here.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '#!/bin/sh\necho wine-8.0\n' > "$scratch/runs"
# Starts only where i386 programs have been handed to the emulator.
printf '#!/bin/sh\n[ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] && echo wine-8.0 && exit 0\necho "Exec format error" >&2\nexit 126\n' > "$scratch/emulates"
cp "$scratch/emulates" "$scratch/none"
chmod +x "$scratch/runs" "$scratch/emulates" "$scratch/none"

failures=0
# host (runs|emulates|none), QVA_WINE_ARCH, want (all|one|native), expected
check() {
  local got emulator=/bin/true
  [ "$1" = none ] && emulator="$scratch/no-emulator"
  got=$(QVA_WINE32_LOADER="$scratch/$1" QVA_QEMU_I386="$emulator" QVA_WINE_ARCH="$2" \
        QVA_WINE_NS='' bash -c 'source "$0"; choose_flavours "$1" && describe_choice' \
          "$here/flavour.sh" "$3" 2>&1)
  if [ "$got" != "$4" ]; then
    echo "FAIL host $1, QVA_WINE_ARCH='$2', $3"
    printf '  expected: %s\n  actual:   %s\n' "$4" "$got"
    failures=$((failures + 1))
  fi
}

b32='32-bit build in a 32-bit prefix'
b64='x86-64 build in a 64-bit prefix'
native='this host runs 32-bit code'
emulated='32-bit Wine under QEMU user-mode emulation: this host runs no 32-bit code'
check runs '' all "$b32 and $b64 ($native)"
check runs '' one "$b32 ($native)"
check runs '' native "$b32 ($native)"
check runs win32 all "$b32 (forced by QVA_WINE_ARCH; $native)"
check runs win64 all "$b64 (forced by QVA_WINE_ARCH)"
# The shipped bytes run on every host: where the kernel runs no 32-bit
# code, under the emulation.
check emulates '' all "$b32 and $b64 ($emulated)"
check emulates '' one "$b32 ($emulated)"
check emulates win32 one "$b32 (forced by QVA_WINE_ARCH; $emulated)"
check emulates win64 one "$b64 (forced by QVA_WINE_ARCH)"
check emulates '' native "$b64 (this host runs no 32-bit code, and the measurement takes no emulation)"
# Never a silent pass without the product: one line, and the choice fails.
cannot="this host runs no 32-bit code, and QEMU's user-mode emulation cannot stand in: no emulator at $scratch/no-emulator (scripts/deps.sh installs qemu-user-static)"
check none '' all "$cannot"
check none win32 one "$cannot"
check none win64 all "$b64 (forced by QVA_WINE_ARCH)"
check runs win16 one "QVA_WINE_ARCH must be win32 or win64, not 'win16'"

if [ "$failures" -gt 0 ]; then echo "flavour choice: $failures failed"; exit 1; fi
echo "flavour choice: passed"
