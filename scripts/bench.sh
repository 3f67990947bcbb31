#!/usr/bin/env bash
# Measures the wait for a launched tool under Wine: a Windows 98 job whose
# stand-in defragmenter runs for QVA_BENCH_TOOL_MS (default 5000 ms).
# Prints, as its last lines:
#   cpu_seconds_per_wait_second: CPU time qva.exe used per second of waiting
#   wait_end_delay_ms: from the tool's exit to the end of the wait
# (the end of the wait is when qva.exe asks for the restart).
set -euo pipefail
cd "$(dirname "$0")/.."
tool_ms=${QVA_BENCH_TOOL_MS:-5000}

scripts/deps.sh
scripts/build.sh win

export QVA_E2E_PREFIX="$PWD/build/bench-prefix"
# shellcheck source=../tests/e2e/wine_lib.sh
source tests/e2e/wine_lib.sh
set +e
echo "bench: $(describe_flavour "$flavour") ($flavour_why)"

ensure_prefix >/dev/null
fresh
stand_in standin_tool 'WINDOWS/Defrag.exe'
seed WinVer=4.1 'WinDir=C:\e2e\WINDOWS' BootDrive=C: Restart=True \
     'StartupFolder=C:\e2e\Startup'

clock_ticks=$(getconf CLK_TCK)
cpu_of() {  # utime + stime of a process, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null
}

STANDIN_LOG='C:\e2e\tools.log' STANDIN_MS="$tool_ms" QVA_TRACE='timestamp,trace+process' \
  run_qva 120 &
runner=$!

# The tool has started: qva.exe is waiting for it.
for _ in $(seq 200); do grep -q '^start' "$WORK/tools.log" 2>/dev/null && break; sleep 0.05; done
pid=$(pgrep -x qva.exe | head -n 1)
t0=$(date +%s.%N); c0=$(cpu_of "$pid")
sleep "$(awk -v ms="$tool_ms" 'BEGIN { print (ms - 1000) / 1000 }')"
t1=$(date +%s.%N); c1=$(cpu_of "$pid")
wait "$runner"

tool_end=$(log_of tools.log | awk '/^end/ { print $2 }')
# Wine's timestamps are the same tick count, in seconds with milliseconds.
wait_end=$(grep 'CreateProcessInternalW' "$WORK/trace.log" | grep 'wineboot.exe' |
           head -n 1 | grep -oE '^[0-9]+\.[0-9]+' | awk '{ printf "%d", $1 * 1000 }')
ws -k

echo "qva.exe pid $pid; tool ran ${tool_ms} ms; sampled $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }') s of the wait"
echo "cpu_seconds_per_wait_second: $(awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$clock_ticks" \
  'BEGIN { printf "%.4f", (c1 - c0) / hz / (t1 - t0) }')"
echo "wait_end_delay_ms: $((wait_end - tool_end))"
