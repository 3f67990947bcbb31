#!/usr/bin/env bash
# What the end-to-end tests, the demo and the benchmark share: a throwaway
# Wine prefix with the null display driver, a work folder C:\e2e in it, the
# settings store seeded with Wine's own reg tool the way the main
# application leaves it, a run of qva.exe with Wine's trace of process
# creation, and readers for what the run changed.
#
# Source it with QVA_E2E_PREFIX (the prefix) set. The flavour (flavour.sh)
# is QVA_WINE_ARCH, or else the product's (QVA_FLAVOUR_WANT=native: one
# that runs without the emulation); QVA_WIN_BUILD (the folder holding
# qva.exe and the stand-in tools) defaults to its build.
: "${QVA_E2E_PREFIX:?QVA_E2E_PREFIX names the throwaway prefix}"
# shellcheck source=flavour.sh
source "$(dirname "${BASH_SOURCE[0]}")/flavour.sh"
choose_flavours "${QVA_FLAVOUR_WANT:-one}" || exit 2
flavour=${flavours%% *}
use_flavour "$flavour" || exit 2
: "${QVA_WIN_BUILD:=$flavour_build}"
export WINEPREFIX="$QVA_E2E_PREFIX" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

DRIVE="$WINEPREFIX/drive_c"
WORK="$DRIVE/e2e"                       # C:\e2e
ROOT='HKCU\Software\VB and VBA Program Settings\qv'
SETTINGS="$ROOT\\Settings"
SAVED="$ROOT\\XP"
MACHINE='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management'
MACHINE_LIST='C:\machine.sys 16 32'     # what the machine held before the run
SHELL_FOLDERS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    fail "$1"
    printf '  expected: %q\n  actual:   %q\n' "$2" "$3"
  fi
}
expect_file_gone() { [ ! -e "$1" ] || fail "$2"; }

# A Wine program. Each one that starts while the server of the one before
# it is going down waits for that server to end, but only about five
# seconds, then gives up: "a wine server seems to be running, but I cannot
# connect to it". On a loaded machine the old server can take longer, and
# a setting that was never written, or a key read as missing, would fail
# or pass a case at random. So such a start is made again once the old
# server has ended, which waits as long as that takes.
#
# No such program runs for more than wine_limit seconds, 3 minutes. Under
# the emulation a program that starts with the server, and so waits for
# Wine's own start-up (wineboot, services, devices), was seen, once in
# several runs, to wait for good on a server that had ended: a program
# that runs out its time there is made once more, on a new server.
wine_limit=180
# bounded ARG...: the Wine program, ended after wine_limit seconds.
bounded() { timeout -k 5 "$wine_limit" "$WINELOADER" "$@"; }
# ran_out STARTED: whether a program started at STARTED (in $SECONDS) ran
# out its time where the server is kept up, and so is made once more.
ran_out() { [ -n "$keep_server" ] && [ $((SECONDS - $1)) -ge $((wine_limit - 1)) ]; }
w() {
  local out err rc started=$SECONDS
  out=$(mktemp) err=$(mktemp)
  # Output through a file: a pipe that a Wine program was handed can stay
  # open in the server after the program, and its reader would wait.
  bounded "$@" >"$out" 2>"$err"
  rc=$?
  if grep -q 'cannot connect to it' "$err"; then
    ws_wait
    bounded "$@" >"$out" 2>/dev/null
    rc=$?
  elif ran_out "$started"; then
    echo "$1 hung; once more on a new server" >&2
    new_server
    bounded "$@" >"$out" 2>/dev/null
    rc=$?
  fi
  cat "$out"
  rm -f "$out" "$err"
  return "$rc"
}
relay_include='MessageBoxA;LookupPrivilegeValueA;WritePrivateProfileStringA;MsgWaitForMultipleObjects;VarCyFromStr;VarBoolFromStr;AdjustTokenPrivileges;OpenProcessToken'

ws() { "$WINESERVER" "$@" </dev/null >/dev/null 2>&1; }
# Waits for the server to end, at most LIMIT seconds (default 60), and ends
# it (which saves the registry) when it has not: no wait for it is unbounded.
ws_wait() {
  timeout "${1:-60}" "$WINESERVER" -w 2>/dev/null && return
  ws -k
  timeout 10 "$WINESERVER" -w 2>/dev/null
}

# Under the emulation every start of the server also starts Wine's own
# processes (services, devices, plug and play), ten to forty seconds of
# emulated start-up, and they were seen not to end by themselves. So there
# one server is kept up (wineserver -p) for the whole test run, in the
# run's one namespace (flavour.sh), and Wine's own processes with it. A
# case ends its programs instead of the server, and waits for them instead
# of for the server's end.
if [ "${win32_how:-}" = emulated ] && [ "$flavour" = win32 ]; then
  keep_server=yes
else
  keep_server=
fi
# Wine's own processes, which a server kept up keeps.
wine_own='\\(services|winedevice|plugplay|svchost|explorer|rpcss)[.]exe'
# The Unix processes of Windows programs other than Wine's own.
programs() {
  ps -eo pid=,args= | grep -iE '[.]exe' | grep -viE "$wine_own" | awk '{ print $1 }'
}
# Ends every Windows program but Wine's own, and waits until they are gone.
end_programs() {
  local pids tenths=100
  pids=$(programs)
  [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
  while [ -n "$(programs)" ] && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
}

# Under the emulation, in the test run's namespace: every Wine process
# ends, whatever it waits for.
end_every_wine_process() {
  [ "${QVA_WINE_NS:-}" = inside ] && pkill -KILL -f "$WINELOADER|$WINESERVER"
}
# The same, and a new server starts.
new_server() {
  end_every_wine_process
  ws -p
}

# Waits, at most 60 s, until whatever qva.exe's run set going has ended:
# the server, which ends a little after the session's last program; where
# it is kept up, every program but Wine's own.
settle() {
  if [ -z "$keep_server" ]; then
    timeout 60 "$WINESERVER" -w 2>/dev/null
    return
  fi
  local tenths=600
  while [ -n "$(programs)" ] && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
}

# The end of a case: nothing of it goes on into the next.
end_case() {
  if [ -n "$keep_server" ]; then end_programs; else ws -k; fi
}

make_prefix() {
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  # In a 64-bit prefix wineboot also complains about syswow64's rundll32
  # where no 32-bit code runs; the prefix is sound all the same.
  local started=$SECONDS rc=0
  bounded wineboot -i >/dev/null 2>&1 || rc=$?
  if ran_out "$started"; then
    # As in w: the prefix is made once more, on a new server.
    echo "wineboot hung; once more on a new server"
    end_every_wine_process
    rm -rf "$WINEPREFIX"
    rc=0
    bounded wineboot -i >/dev/null 2>&1 || rc=$?
  fi
  [ "$rc" = 0 ] || [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot failed"; exit 1; }
  w reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null ||
    { echo "the null display driver could not be set"; exit 1; }
  # Wine's relay trace, limited to the calls whose arguments no outcome
  # under Wine shows (see relay_calls).
  w reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d "$relay_include" /f >/dev/null ||
    { echo "the relay trace could not be limited"; exit 1; }
  if [ -n "$keep_server" ]; then
    # Wine's own desktop program crashes under the emulation at every
    # start of the server, which would start Wine's debugger each time, to
    # stay for good: with an empty debugger command none starts, and a
    # crashed program just ends.
    w reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
      /v Debugger /d '' /f >/dev/null
    ws -k
  fi
  ws_wait
  echo "prefix ready: $WINEPREFIX"
}

# The prefix as it stands when it is of this flavour; a new one otherwise.
ensure_prefix() {
  grep -qx "#arch=$WINEARCH" "$WINEPREFIX/system.reg" 2>/dev/null || make_prefix
}

# A clean slate for one case: no process left from an earlier case, no
# settings, the machine's paging list as before, a fresh work folder.
fresh() {
  if [ -n "$keep_server" ]; then
    end_programs
    ws -p     # starts the server unless it is up
  else
    ws -k
    ws_wait
  fi
  rm -rf "$WORK"
  mkdir -p "$WORK/Startup"
  cp "$QVA_WIN_BUILD/qva.exe" "$WORK/"
  : > "$WORK/Startup/qva.lnk"
  # One import, one Wine program: no settings or saved list of an earlier
  # case, the machine's list as it stood, the shell's Startup folder at
  # C:\e2e\Shell, which holds nothing unless the case puts it there, and
  # Wine's default Windows version. A slate
  # that could not be cleaned would pass or fail the case at random.
  {
    printf 'REGEDIT4\r\n\r\n[-%s]\r\n\r\n[%s]\r\n"PagingFiles"=hex(7):%s00,00\r\n' \
      "${ROOT/HKCU/HKEY_CURRENT_USER}" "${MACHINE/HKLM/HKEY_LOCAL_MACHINE}" \
      "$(printf '%s' "$MACHINE_LIST" | od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//')"
    printf '\r\n[%s]\r\n"Startup"="C:\\\\e2e\\\\Shell"\r\n' \
      "${SHELL_FOLDERS/HKCU/HKEY_CURRENT_USER}"
    # Wine's own Windows version for the user's programs, as the prefix
    # had it: a case that wants another sets it (wine_version).
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"=-\r\n'
  } > "$WORK/fresh.reg"
  w reg import 'C:\e2e\fresh.reg' >/dev/null || fail "cleaning the registry for the case"
}

# wine_version NAME: the Windows that Wine shows the case's programs
# (win98, winme, win2k, winxp), as GetVersionExA reports it.
wine_version() {
  w reg add 'HKCU\Software\Wine' /v Version /d "$1" /f >/dev/null ||
    fail "setting Wine's Windows version"
}

# save_list TEXT: the saved copy of the paging-file list, as the main
# application leaves it before the restart ("\0" between strings). A copy
# that could not be written would fail or pass a case at random, so that
# fails the case.
save_list() {
  w reg add "$SAVED" /v PagingFiles /t REG_MULTI_SZ /d "$1" /f >/dev/null ||
    fail "saving the paging-file list"
}

# seed NAME=VALUE ...: string values in the settings section, as the main
# application writes them (one import, in the ANSI form).
seed() {
  local file="$WORK/seed.reg"
  {
    echo 'REGEDIT4'
    echo
    echo "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\qv\\Settings]"
    local pair name value
    for pair in "$@"; do
      name=${pair%%=*}
      value=${pair#*=}
      value=${value//\\/\\\\}
      value=${value//\"/\\\"}
      echo "\"$name\"=\"$value\""
    done
  } > "$file"
  w reg import 'C:\e2e\seed.reg' >/dev/null || fail "seeding the store"
}
seed_raw() {  # extra .reg lines under the settings key
  local file="$WORK/raw.reg"
  { echo 'Windows Registry Editor Version 5.00'; echo; echo "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\qv\\Settings]"; printf '%s\n' "$@"; } > "$file"
  w reg import 'C:\e2e\raw.reg' >/dev/null || fail "seeding raw values"
}
startup_folder='StartupFolder=C:\e2e\Startup'

# stage_example FILE NAME=VALUE ...: stages the job of examples/FILE as an
# administrator would on a real machine: the named settings edited (here to
# paths below C:\e2e), everything else as it stands, then imported.
stage_example() {
  local src
  src="$(dirname "${BASH_SOURCE[0]}")/../../examples/$1"
  shift
  [ -f "$src" ] || { fail "no example $src"; return; }
  EDITS="$(printf '%s\n' "$@")" perl -pe '
    BEGIN {
      for (split /\n/, $ENV{EDITS}) {
        my ($name, $value) = split /=/, $_, 2;
        $value =~ s/\\/\\\\/g;    # as a .reg file writes a backslash
        $edit{lc $name} = $value;
      }
    }
    s/^"([^"]+)"=".*"(\r?)$/exists $edit{lc $1} ? "\"$1\"=\"$edit{lc $1}\"$2" : $&/e;
  ' "$src" > "$WORK/job.reg"
  w reg import 'C:\e2e\job.reg' >/dev/null || fail "importing $(basename "$src")"
}

# Stand-in disk checker and defragmenter in the Windows folder C:\e2e\FOLDER.
nine_x_tools() {
  stand_in standin_tool "$1/Scandskw.exe"
  stand_in standin_tool "$1/Defrag.exe"
}

# The stand-in console and its snap-in under C:\e2e\WINNT.
console_tools() {
  stand_in mmc_standin 'WINNT/system32/mmc.exe'
  : > "$WORK/WINNT/system32/dfrg.msc"
}

# A Windows 2000 job: the console stand-ins, and the settings for it plus
# any NAME=VALUE given.
win2000_tree() {
  console_tools
  seed WinVer=5 'WinDir=C:\e2e\WINNT' 'BootDrive=C:\' "$@" "$startup_folder"
}

# Runs qva.exe and waits for the session's end (or, without one, for the
# program itself). Wine's trace of process creation, and its relay trace of
# the calls in RelayInclude (where the prefix limits it to them), go to
# trace.log. QVA_LOCALE, when given, is the run's Unix locale, from which
# Wine takes the user's locale. A run that does not end in time, or ends
# with an exit code other than 0, fails the case.
run_qva() {
  local limit=${1:-120} trace=${QVA_TRACE:-trace+process}
  grep -q '"RelayInclude"' "$WINEPREFIX/user.reg" 2>/dev/null && trace+=',+relay'
  local attempt
  for attempt in 1 2; do
    ( cd "$WORK" && env ${QVA_LOCALE:+LC_ALL="$QVA_LOCALE"} WINEDEBUG="-all,$trace" \
        timeout "$limit" "$WINELOADER" 'C:\e2e\qva.exe' > "$WORK/qva.out" 2> "$WORK/trace.log" )
    qva_rc=$?
    # As in w: a start that met a server going down is made again.
    grep -q 'cannot connect to it' "$WORK/trace.log" || break
    ws_wait
  done
  if [ "$qva_rc" = 124 ]; then
    fail "qva.exe did not end within ${limit}s"
  elif [ "$qva_rc" != 0 ]; then
    fail "qva.exe ended with $qva_rc"
  fi
  # Whatever the session's end set going finishes before anything is read.
  settle
}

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
# (L"5.01",00000400,00000000,0021fc40) -> 00000000.
relay_calls() {
  local thread
  thread=$(head -n 1 "$WORK/trace.log" 2>/dev/null | cut -d: -f1)
  [ -n "$thread" ] || return
  awk -v t="$thread" -v f="$1" '
    index($0, t ":Call ") == 1 && $0 ~ ("^[^(]*[.]" f "[(]") {
      sub(/^[^(]*/, ""); sub(/ ret=[0-9a-fA-F]+$/, "")
      gsub(/[0-9a-fA-F]+ "/, "\""); gsub(/[0-9a-fA-F]+ L"/, "L\"")
      args = $0
    }
    index($0, t ":Ret  ") == 1 && $0 ~ ("^[^(]*[.]" f "[(]") {
      r = $0; sub(/.* retval=/, "", r); sub(/ .*/, "", r)
      print args " -> " r
    }' "$WORK/trace.log" | tr -d '\r'
}

# ini_value FILE SECTION KEY: the value of KEY in [SECTION] of FILE, names
# matched in any case, as Windows reads them; nothing when absent.
ini_value() {
  tr -d '\r' < "$1" 2>/dev/null | awk -v s="$2" -v k="$3" '
    /^[ \t]*\[/ { line = $0; gsub(/^[ \t]*\[|\][ \t]*$/, "", line); in_s = tolower(line) == tolower(s); next }
    in_s && index($0, "=") { key = substr($0, 1, index($0, "=") - 1); gsub(/^[ \t]+|[ \t]+$/, "", key)
      if (tolower(key) == tolower(k)) { v = substr($0, index($0, "=") + 1); gsub(/^[ \t]+|[ \t]+$/, "", v); print v; exit } }'
}

reg_value() {  # key value: "TYPE DATA" as reg query prints it, or "absent"
  local out
  out=$(w reg query "$1" /v "$2" | tr -d '\r' | grep -E "^\s+$2\s" | sed -E "s/^\s+$2\s+//")
  [ -n "$out" ] && echo "$out" | sed -E 's/\s+/ /' || echo absent
}
key_exists() { w reg query "$1" >/dev/null 2>&1; }
# record_of: the run's record in qv\LastRun, one NAME=TEXT a line by name,
# each time of day (YYYY-MM-DD hh:mm:ss) as T; a value of another type
# shows its type.
record_of() {
  w reg query "$ROOT\\LastRun" | tr -d '\r' |
    sed -nE 's/^\s+(\S+)\s+REG_SZ\s*(.*)$/\1=\2/p; s/^\s+(\S+)\s+(REG_\S+).*$/\1=\2/p' |
    sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/T/g' | LC_ALL=C sort
}
# list_bytes KEY: the bytes of KEY's PagingFiles as a .reg file writes a
# REGEDIT4 hex(7) ("43,3a,00,00"), one byte per character; reg query
# prints only the strings, not the NULs that end them. Read from reg
# export, which writes each character as two bytes.
list_bytes() {
  w reg export "$1" 'C:\e2e\export.reg' /y >/dev/null || { echo "no export"; return; }
  iconv -f UTF-16 -t UTF-8 "$WORK/export.reg" | tr -d '\r' | awk '
    /^"PagingFiles"=hex\(7\):/ { sub(/^[^:]*:/, ""); on = 1 }
    on {
      sub(/^ +/, "")
      more = sub(/\\$/, "")
      v = v $0
      if (more) next
      n = split(v, b, ",")
      for (i = 1; i < n; i += 2) out = out (i > 1 ? "," : "") (b[i + 1] == "00" ? b[i] : "??")
      print out
      exit
    }'
}

stand_in() {  # copy a stand-in tool to a Windows path below C:\e2e
  mkdir -p "$(dirname "$WORK/$2")"
  cp "$QVA_WIN_BUILD/$1.exe" "$WORK/$2"
}
log_of() { tr -d '\r' < "$WORK/$1" 2>/dev/null; }

# Starts the message-box closer in the background: it logs the first box it
# finds to box.log and dismisses it.
close_boxes() {
  stand_in box_closer box_closer.exe
  ( BOX_LOG='C:\e2e\box.log' w 'C:\e2e\box_closer.exe' & )
}

