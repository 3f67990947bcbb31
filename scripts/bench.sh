#!/usr/bin/env bash
# Measures the wait for a launched tool under Wine, side by side with a
# baseline waiter of the test tree that polls the tool's exit code with no
# pause and pumps messages on every poll. Both wait for the same stand-in
# defragmenter, which runs for QVA_BENCH_TOOL_MS (default 5000 ms): qva.exe
# on a Windows 98 job, the baseline on the same command line.
#
# Prints, as its last lines, for each waiter and as the ratio qva/baseline:
#   cpu_seconds_per_wait_second: CPU time of the waiter and of the Wine
#     server that answers its calls, per second of waiting
#   wait_end_delay_ms: from the tool's exit to the end of the wait (for
#     qva.exe, when it asks for the restart)
# and the size of the shipped build/win/qva.exe. Machines are noisy: only
# the ratio between the two runs of one invocation means much.
set -euo pipefail
cd "$(dirname "$0")/.."
tool_ms=${QVA_BENCH_TOOL_MS:-5000}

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

# measure NAME: waits for the tool to start, then samples the CPU time of
# the waiter process NAME and of the Wine server for all but the last
# second of the tool's run. Sets cpu_per_s.
measure() {
  for _ in $(seq 200); do grep -q '^start' "$WORK/tools.log" 2>/dev/null && break; sleep 0.05; done
  local pid server t0 t1 c0 c1
  # This prefix's own: another Wine beside the benchmark (a test run) has
  # its qva.exe and its server too; and the program itself, not the time
  # limit that names it.
  pid=$(lane_processes "${1//./[.]}" '^(timeout|setarch) ' | head -n 1)
  server=$(lane_processes '(^|/)wineserver' | head -n 1)
  t0=$(date +%s.%N); c0=$(cpu_of "$pid" "$server")
  sleep "$(awk -v ms="$tool_ms" 'BEGIN { print (ms - 1000) / 1000 }')"
  t1=$(date +%s.%N); c1=$(cpu_of "$pid" "$server")
  cpu_per_s=$(awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$clock_ticks" \
    'BEGIN { printf "%.4f", (c1 - c0) / hz / (t1 - t0) }')
}
tool_end() { log_of tools.log | awk '/^end/ { print $2 }'; }

# --- qva.exe ------------------------------------------------------------
fresh
stand_in standin_tool 'WINDOWS/Defrag.exe'
seed WinVer=4.1 'WinDir=C:\e2e\WINDOWS' BootDrive=C: Restart=True \
     'StartupFolder=C:\e2e\Startup'
# In before the run, which starts in the background.
flush_seed
STANDIN_LOG='C:\e2e\tools.log' STANDIN_MS="$tool_ms" QVA_TRACE='timestamp,trace+process' \
  run_qva 120 &
runner=$!
measure qva.exe
qva_cpu=$cpu_per_s
wait "$runner"
# The run went in the background, whose look at the seed this shell has
# yet to hear of.
harness_ends_case
# Wine's timestamps are the same tick count, in seconds with milliseconds.
wait_end=$(grep 'CreateProcessInternalW' "$WORK/trace.log" | grep 'wineboot.exe' |
           head -n 1 | grep -oE '^[0-9]+\.[0-9]+' | awk '{ printf "%d", $1 * 1000 }')
qva_delay=$((wait_end - $(tool_end)))

# --- the baseline ---------------------------------------------------------
fresh
stand_in standin_tool 'WINDOWS/Defrag.exe'
stand_in poll_waiter poll_waiter.exe
( cd "$WORK" && STANDIN_LOG='C:\e2e\tools.log' STANDIN_MS="$tool_ms" \
    POLL_CMD="$tool_line" POLL_LOG='C:\e2e\poll.log' \
    timeout 120 "${wine_loader[@]}" 'C:\e2e\poll_waiter.exe' >/dev/null 2>&1 ) &
runner=$!
measure poll_waiter.exe
base_cpu=$cpu_per_s
wait "$runner"
base_delay=$(( $(log_of poll.log | awk '/^waited/ { print $2 }') - $(tool_end) ))
ws -k

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.4f", a / b }'; }
echo "tool ran ${tool_ms} ms; each waiter sampled for $(( (tool_ms - 1000) / 1000 )) s of its wait"
echo "qva_exe_bytes: $(stat -c %s build/win/qva.exe)"
echo "                              qva.exe   baseline  qva/baseline"
printf 'cpu_seconds_per_wait_second:  %-9s %-9s %s\n' "$qva_cpu" "$base_cpu" "$(ratio "$qva_cpu" "$base_cpu")"
printf 'wait_end_delay_ms:            %-9s %-9s %s\n' "$qva_delay" "$base_delay" "$(ratio "$qva_delay" "$base_delay")"
