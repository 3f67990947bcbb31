#!/usr/bin/env bash
# Installs what is missing, builds the cross and native targets and runs
# every test: the native unit and scenario tests (sanitizers on), a bounded
# fuzz run, the check of the shipped executables' form, and the end-to-end
# runs under Wine in each flavour this host runs (both where it runs 32-bit
# code; QVA_WINE_ARCH=win32|win64 forces one).
#
#   scripts/test.sh          the full run
#   scripts/test.sh quick    for the edit loop: everything but the
#                            end-to-end cases, and one case of each kind of
#                            job in the flavour that runs without emulation
#
# QVA_FUZZ_SECONDS sets the fuzz run's length (default 20). At the end:
# the run's time, and how many times the end-to-end harness made one of
# its own commands again (scripts/times.sh tells where the time went).
set -euo pipefail
cd "$(dirname "$0")/.."
tier=${1:-full}
case "$tier" in
  full) select=() ;;
  quick) select=(-LE '^e2e$') ;;
  *) echo "usage: $0 [quick]" >&2; exit 2 ;;
esac

scripts/deps.sh
scripts/build.sh
times=build/native/e2e-times
rm -rf "$times"
mkdir -p "$times"
cores=$(nproc 2>/dev/null || echo 2)
started=$SECONDS
load_before=$(cut -d' ' -f1 /proc/loadavg)
rc=0
# The end-to-end lanes spend much of their time waiting on Wine's timers
# and windows: two more tests than cores keep the cores busy.
(cd build/native && ctest --output-on-failure -j "$((cores + 2))" "${select[@]}") || rc=$?
took=$((SECONDS - started))
echo "Measured $(date -u +%Y-%m-%d) on $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $cores cores: the $tier run's tests took ${took} s (load average $load_before before, $(cut -d' ' -f2 /proc/loadavg) over the last 5 minutes after)." > "$times/run.txt"
cat "$times/run.txt"
retries=$({ cat "$times"/*/retries.log 2>/dev/null || true; } | wc -l)
echo "harness retries: $retries$([ "$retries" -gt 0 ] && echo " (see $times/*/retries.log)")"
exit "$rc"
