# shellcheck shell=bash
# Readers of what a run leaves beside the store: Wine's trace of qva.exe's
# run (trace.log: process creation, and the relay trace of the calls whose
# arguments no outcome under Wine shows), the stand-in tools' logs, and
# initialisation files.

# restart, shutdown or none: what ExitWindowsEx asked Wine for. A trace
# without a line of Wine's own (none at all, or only a loader's complaint)
# means qva.exe never ran, which is none of them.
session_end() {
  local line
  grep -qE '^[0-9a-f]+:(trace:|Call |Ret )' "$WORK/trace.log" 2>/dev/null ||
    { echo "no trace: qva.exe did not run"; return; }
  line=$(grep 'CreateProcessInternalW' "$WORK/trace.log" |
           grep -o 'cmdline L"[^"]*wineboot.exe[^"]*"' | grep -o 'wineboot.exe.*' | head -n 1)
  case "$line" in
    'wineboot.exe --kill"') echo restart ;;
    'wineboot.exe --kill --shutdown"') echo shutdown ;;
    '') echo none ;;
    *) echo "other: $line" ;;
  esac
}

# relay_calls FUNCTION: each call of FUNCTION by qva.exe's main thread, from
# Wine's relay trace, as "ARGUMENTS -> RESULT" with the addresses in front
# of string arguments left out: ("Remember...","Quarvel",00000030) -> 00000001,
# (L"5.01",00000400,00000000,0021fc40) -> 00000000. The main thread is the
# first with a line of Wine's own: an error from before the process had
# its first thread has none.
relay_calls() { parsers relay-calls "$WORK/trace.log" "$1"; }

# ini_value FILE SECTION KEY: the value of KEY in [SECTION] of FILE, names
# matched in any case, as Windows reads them; nothing when absent.
ini_value() { parsers ini-value "$1" "$2" "$3"; }

# log_of FILE: a stand-in's log under C:\e2e, without its CRs.
log_of() { tr -d '\r' < "$WORK/$1" 2>/dev/null; }
