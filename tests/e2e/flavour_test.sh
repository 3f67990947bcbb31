#!/usr/bin/env bash
# The choice of Wine flavour, on both kinds of host: a stand-in for the
# 32-bit loader that starts, and one that fails as it does on a kernel
# without IA-32 emulation.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=flavour.sh
source "$here/flavour.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '#!/bin/sh\necho wine-8.0\n' > "$scratch/runs"
printf '#!/bin/sh\necho "Exec format error" >&2\nexit 126\n' > "$scratch/fails"
chmod +x "$scratch/runs" "$scratch/fails"

failures=0
# host (runs|fails), QVA_WINE_ARCH, want (all|one), expected outcome
check() {
  local got
  got=$(QVA_WINE32_LOADER="$scratch/$1" QVA_WINE_ARCH="$2" bash -c '
          source "$0"; choose_flavours "$1" && describe_choice' \
          "$here/flavour.sh" "$3" 2>&1)
  if [ "$got" != "$4" ]; then
    echo "FAIL host $1, QVA_WINE_ARCH='$2', $3"
    printf '  expected: %s\n  actual:   %s\n' "$4" "$got"
    failures=$((failures + 1))
  fi
}

both='32-bit build in a 32-bit prefix and x86-64 build in a 64-bit prefix (this host runs 32-bit code)'
check runs '' all "$both"
check runs '' one '32-bit build in a 32-bit prefix (this host runs 32-bit code)'
check fails '' all 'x86-64 build in a 64-bit prefix (this host runs no 32-bit code)'
check fails '' one 'x86-64 build in a 64-bit prefix (this host runs no 32-bit code)'
check runs win64 all 'x86-64 build in a 64-bit prefix (forced by QVA_WINE_ARCH)'
check runs win32 all '32-bit build in a 32-bit prefix (forced by QVA_WINE_ARCH)'
check fails win64 one 'x86-64 build in a 64-bit prefix (forced by QVA_WINE_ARCH)'
# Never a silent switch to the other flavour.
check fails win32 all 'QVA_WINE_ARCH=win32, but this host runs no 32-bit code (the 32-bit Wine loader does not start); use QVA_WINE_ARCH=win64 or leave it unset'
check runs win16 one "QVA_WINE_ARCH must be win32 or win64, not 'win16'"

if [ "$failures" -gt 0 ]; then echo "flavour choice: $failures failed"; exit 1; fi
echo "flavour choice: passed"
