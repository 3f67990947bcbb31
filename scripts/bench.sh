#!/usr/bin/env bash
# Measures the wait for a launched tool under Wine, side by side with a
# baseline waiter of the test tree that polls the tool's exit code with no
# pause and pumps messages on every poll. Both wait for the same stand-in
# defragmenter, which runs for QVA_BENCH_TOOL_MS (default 5000 ms): qva.exe
# on a Windows 98 job, the baseline on the same command line.
#
# scripts/bench.sh [RUNS]: RUNS runs in a row (1 unless given), each of
# qva.exe and then of the baseline. Prints each run's figures, then, as its
# last lines, for each waiter each figure's minimum, median and maximum
# over the runs, and the ratio qva/baseline of the medians:
#   cpu_seconds_per_wait_second: CPU time of the waiter and of the Wine
#     server that answers its calls, per second of waiting
#   wait_end_delay_ms: from the tool's exit, as Wine's server records it,
#     to the waiter's first step after its wait
# and the size of the shipped build/win/qva.exe; docs/testing.md says how
# each figure is taken. Machines are noisy: only the ratio between the
# waiters of one invocation means much, and the medians of several runs
# more than one run.
set -euo pipefail
cd "$(dirname "$0")/.."
tool_ms=${QVA_BENCH_TOOL_MS:-5000}
runs=${1:-1}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/bench.sh [RUNS]" >&2; exit 2; }

if [ "${QVA_WINE_NS:-}" != inside ]; then
  scripts/deps.sh
  scripts/build.sh win
fi

export QVA_E2E_PREFIX="$PWD/build/bench-prefix"
# Processor time under the emulation says nothing about qva.exe's wait:
# where the 32-bit Wine would need it, the x86-64 build is measured.
export QVA_FLAVOUR_WANT=native
# shellcheck source=../tests/e2e/wine_lib.sh
source tests/e2e/wine_lib.sh
# Forced to win32 where that is emulated, the rest runs in a namespace of
# its own, as the demo does.
enter_flavour_namespace "$0" "$@"
set +e
echo "bench: measures $QVA_WIN_BUILD/qva.exe, the $(describe_flavour "$flavour") ($flavour_why)"
[ "$flavour" = win32 ] && [ "$win32_how" = emulated ] &&
  echo "bench: under the emulation the processor times measure QEMU as much as the waiters"
ensure_prefix >/dev/null

clock_ticks=$(getconf CLK_TCK)
cpu_of() {  # utime + stime of processes, in clock ticks
  local pid total=0
  for pid in "$@"; do
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
tool_line='"C:\e2e\WINDOWS\Defrag.exe" C: /Noprompt'
# The same tracing on both waiters: Wine's relay trace of the calls the
# prefix names, qva.exe's return from its wait among them (the baseline
# makes none of them), each line with the tick count in front. run_qva
# gives qva.exe "-all,err+virtual,$QVA_TRACE" and the relay trace; the
# baseline gets the same by hand.
bench_trace=timestamp
baseline_debug="-all,err+virtual,$bench_trace,+relay"

# A run's slate: the stand-in defragmenter, the exit watch, and no tracing
# for what a waiter starts: the registry's Environment goes into the
# waiter's Windows environment, which the tool takes its own from, while
# the waiter's tracing comes from Unix (docs/testing.md, The benchmark).
slate() {
  fresh
  stand_in standin_tool 'WINDOWS/Defrag.exe'
  stand_in exit_watch exit_watch.exe
  seed_value 'HKCU\Environment' WINEDEBUG -all
}

# measure NAME: waits for the tool to start, sets the exit watch on it,
# then samples the CPU time of the waiter process NAME and of the Wine
# server until a second before the tool's end. Sets cpu_per_s, sampled_s
# and watch (the watch's shell).
measure() {
  local pid server t0 t1 c0 c1 seen tool_pid
  for _ in $(seq 200); do grep -q '^start' "$WORK/tools.log" 2>/dev/null && break; sleep 0.05; done
  seen=$(date +%s.%N)
  tool_pid=$(log_of tools.log | awk '/^start/ { print $4; exit }')
  ( cd "$WORK" && EXIT_WATCH_PID="$tool_pid" EXIT_WATCH_LOG='C:\e2e\exit.log' \
      timeout 120 "${wine_loader[@]}" 'C:\e2e\exit_watch.exe' >/dev/null 2>&1 ) &
  watch=$!
  # Its start is no part of the waiter's wait.
  for _ in $(seq 200); do grep -q '^watching' "$WORK/exit.log" 2>/dev/null && break; sleep 0.02; done
  # This prefix's own: another Wine beside the benchmark (a test run) has
  # its qva.exe and its server too; and the program itself, not the time
  # limit that names it.
  pid=$(lane_processes "${1//./[.]}" '^(timeout|setarch) ' | head -n 1)
  server=$(lane_processes '(^|/)wineserver' | head -n 1)
  t0=$(date +%s.%N); c0=$(cpu_of "$pid" "$server")
  sleep "$(awk -v ms="$tool_ms" -v seen="$seen" -v t0="$t0" \
    'BEGIN { s = seen + (ms - 1000) / 1000 - t0; print (s > 0 ? s : 0) }')"
  t1=$(date +%s.%N); c1=$(cpu_of "$pid" "$server")
  cpu_per_s=$(awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$clock_ticks" \
    'BEGIN { if (t1 > t0) printf "%.4f", (c1 - c0) / hz / (t1 - t0); else print "n/a" }')
  sampled_s=$(awk -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.1f", t1 - t0 }')
}
# The tool's exit, in the tick count's milliseconds, once the watch has
# ended.
tool_exit() { log_of exit.log | awk '/^exited/ { print $2 }'; }
# delay END EXIT: END - EXIT, or n/a where either is missing.
delay() {
  if [ -n "$1" ] && [ -n "$2" ]; then echo $(($1 - $2)); else echo n/a; fi
}
# A trace whose lines come from more than one thread carries more than the
# waiter (neither waiter starts a thread of its own).
traced_alone() {
  [ "$(grep -oE '^[0-9]+[.][0-9]+:[0-9a-f]+:' "$WORK/$1" | cut -d: -f2 | sort -u | wc -l)" -le 1 ] ||
    echo "bench: run $run: more than the waiter traced in $1; its figures carry that tracing"
}

qva_cpus=() qva_delays=() base_cpus=() base_delays=()
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for run in $(seq "$runs"); do
  # --- qva.exe ----------------------------------------------------------
  slate
  seed WinVer=4.1 'WinDir=C:\e2e\WINDOWS' BootDrive=C: Restart=True \
       'StartupFolder=C:\e2e\Startup'
  # In before the run, which starts in the background.
  flush_seed
  STANDIN_LOG='C:\e2e\tools.log' STANDIN_MS="$tool_ms" QVA_TRACE="$bench_trace" \
    run_qva 120 &
  runner=$!
  measure qva.exe
  qva_cpus+=("$cpu_per_s")
  qva_sampled=$sampled_s
  wait "$runner"
  # The run went in the background, whose look at the seed this shell has
  # yet to hear of.
  harness_ends_case
  wait "$watch"
  traced_alone trace.log
  # Its return from the wait that the tool's end ended; the trace's
  # timestamps are the tick count, as seconds and milliseconds.
  wait_end=$(grep -m 1 'Ret  user32.MsgWaitForMultipleObjects() retval=00000000' "$WORK/trace.log" |
             awk -F: '{ split($1, t, "."); print t[1] * 1000 + t[2] }')
  qva_delays+=("$(delay "$wait_end" "$(tool_exit)")")

  # --- the baseline -----------------------------------------------------
  slate
  stand_in poll_waiter poll_waiter.exe
  flush_seed
  # Its trace to a file: with its error stream on /dev/null, Wine would
  # trace nothing.
  ( cd "$WORK" && STANDIN_LOG='C:\e2e\tools.log' STANDIN_MS="$tool_ms" \
      POLL_CMD="$tool_line" POLL_LOG='C:\e2e\poll.log' WINEDEBUG="$baseline_debug" \
      timeout 120 "${wine_loader[@]}" 'C:\e2e\poll_waiter.exe' >/dev/null 2>"$WORK/poll_trace.log" ) &
  runner=$!
  measure poll_waiter.exe
  base_cpus+=("$cpu_per_s")
  wait "$runner" "$watch"
  verify_seed poll_waiter.exe
  harness_ends_case
  traced_alone poll_trace.log
  base_delays+=("$(delay "$(log_of poll.log | awk '/^waited/ { print $2 }')" "$(tool_exit)")")
  echo "run $run of $runs: qva.exe ${qva_cpus[-1]} CPU s per s (sampled ${qva_sampled} s), ${qva_delays[-1]} ms;" \
       "baseline ${base_cpus[-1]} CPU s per s (sampled ${sampled_s} s), ${base_delays[-1]} ms"
done
wine_server -k

# spread FORMAT VALUE...: "minimum/median/maximum" of the numbers among the
# values, each printed with FORMAT; n/a when there are none.
spread() {
  local format=$1
  shift
  printf '%s\n' "$@" | grep -E '^-?[0-9]+([.][0-9]+)?$' | sort -g | awk -v f="$format" '
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "n/a"; exit }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf f "/" f "/" f "\n", v[1], m, v[NR]
    }'
}
median() { echo "$1" | cut -d/ -f2; }
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a" || b == 0) print "n/a"; else printf "%.4f", a / b }'
}
qva_cpu=$(spread %.4f "${qva_cpus[@]}") base_cpu=$(spread %.4f "${base_cpus[@]}")
qva_delay=$(spread %g "${qva_delays[@]}") base_delay=$(spread %g "${base_delays[@]}")
echo "tool ran ${tool_ms} ms in each of $runs runs; load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after"
echo "qva_exe_bytes: $(stat -c %s build/win/qva.exe)"
echo "minimum/median/maximum        qva.exe               baseline              qva/baseline (medians)"
printf 'cpu_seconds_per_wait_second:  %-21s %-21s %s\n' "$qva_cpu" "$base_cpu" \
  "$(ratio "$(median "$qva_cpu")" "$(median "$base_cpu")")"
printf 'wait_end_delay_ms:            %-21s %-21s %s\n' "$qva_delay" "$base_delay" \
  "$(ratio "$(median "$qva_delay")" "$(median "$base_delay")")"
echo "wait end: from the tool's exit time as Wine's server gives it (exit_watch.exe) to qva.exe's return from MsgWaitForMultipleObjects in its relay trace, and to the baseline's \"waited\" line, its first step after its poll"
