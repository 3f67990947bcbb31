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
#   scripts/test.sh repeat N [REGEX]
#                            to hunt a case that fails now and then: the
#                            end-to-end cases (those whose name matches
#                            REGEX, e.g. 'manual_reminder|shutdown'), N
#                            runs in a row with the full run's parallelism;
#                            what each failing case leaves to explain it
#                            is kept under build/native/e2e-repeat/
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
  repeat)
    runs=${2:-}
    [[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 repeat N [REGEX]" >&2; exit 2; }
    # The lanes' setups and teardowns come with the cases they serve.
    select=(-R "^e2e[.]win(32|64)[.](${3:-.*})\$") ;;
  *) echo "usage: $0 [quick | repeat N [REGEX]]" >&2; exit 2 ;;
esac

scripts/deps.sh
scripts/build.sh
times=build/native/e2e-times
rm -rf "$times"
mkdir -p "$times"
cores=$(nproc 2>/dev/null || echo 2)
# The cases, lane by lane, that ended as harness failures (a case may say
# more than one).
harness_cases() {
  local log
  for log in "$times"/*/harness-failures.log; do
    [ -f "$log" ] || continue
    cut -d: -f1 "$log" | sort -u
  done | wc -l
}

if [ "$tier" = repeat ]; then
  kept=build/native/e2e-repeat
  # The batch before stays beside it, so that a new batch does not take
  # the evidence of a failure not yet read.
  rm -rf "$kept.previous"
  [ ! -d "$kept" ] || mv "$kept" "$kept.previous"
  mkdir -p "$kept"
  failed_runs=0 retries=0 harness_failures=0
  for run in $(seq "$runs"); do
    rm -rf "$times" build/native/e2e-evidence
    mkdir -p "$times"
    started=$SECONDS
    rc=0
    (cd build/native && ctest --output-on-failure -j "$((cores + 2))" "${select[@]}") \
      > "$kept/run-$run.log" 2>&1 || rc=$?
    n=$({ cat "$times"/*/retries.log 2>/dev/null || true; } | wc -l)
    retries=$((retries + n))
    # What was made again, kept for every run, failed or passed.
    for log in "$times"/*/retries.log; do
      [ -f "$log" ] && sed "s|^|run $run, $(basename "$(dirname "$log")"): |" "$log" >> "$kept/retries.log"
    done
    h=$(harness_cases)
    harness_failures=$((harness_failures + h))
    failed=
    if [ "$rc" != 0 ]; then
      failed_runs=$((failed_runs + 1))
      failed=$(sed -nE 's/^[0-9]+:(e2e[.].*)$/\1/p' build/native/Testing/Temporary/LastTestsFailed.log 2>/dev/null | paste -sd' ' -)
      # Each failing case's folder from every lane of its flavour, the
      # lanes' events, and every test's whole output.
      for test in $failed; do
        flavour=${test#e2e.} flavour=${flavour%%.*} case_name=${test#e2e.*.}
        for lane in build/native/e2e-evidence/"$flavour"*/; do
          [ -d "$lane" ] || continue
          to="$kept/run-$run/$(basename "$lane")"
          mkdir -p "$to"
          cp "$lane/events.log" "$to/" 2>/dev/null || true
          [ -d "$lane/$case_name" ] && cp -r "$lane/$case_name" "$to/"
        done
      done
      cp build/native/Testing/Temporary/LastTest.log "$kept/run-$run/" 2>/dev/null || true
    fi
    echo "run $run of $runs: $([ "$rc" = 0 ] && echo passed || echo "FAILED: ${failed:-see $kept/run-$run.log}") in $((SECONDS - started)) s, harness retries: $n, harness failures: $h"
  done
  echo "$runs runs, $failed_runs failed, harness retries: $retries, harness failures: $harness_failures$([ "$failed_runs" -gt 0 ] && echo "; what the failing cases left: $kept/")"
  [ "$failed_runs" = 0 ]
  exit
fi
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
harness=$(harness_cases)
[ "$harness" = 0 ] || echo "HARNESS FAILURES: $harness: cases whose state the harness could not make or keep, or whose programs Wine could not start (see $times/*/harness-failures.log)"
exit "$rc"
