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
# shellcheck source=evidence.sh
source "$(dirname "${BASH_SOURCE[0]}")/evidence.sh"
flavour=${flavours%% *}
use_flavour "$flavour" || exit 2
: "${QVA_WIN_BUILD:=$flavour_build}"
export WINEPREFIX="$QVA_E2E_PREFIX" WINEDEBUG=-all
# How every Wine program here starts: without the kernel's randomization
# of the address space, which whatever it starts in turn inherits. Each
# Wine process maps Windows' shared user data at the fixed address
# 0x7ffe0000. The 64-bit loader is linked just below it, at 0x7d000000,
# and the kernel starts a 64-bit program's heap up to 1 GiB above its end
# at random; a few starts in ten thousand the heap lies on that address,
# and the start fails: CreateProcess refused, or the program gone at once
# with exit code 1 and "failed to map the shared user data: c0000018" on
# its error stream. Without the randomization the heap starts right after
# the loader, every time.
wine_loader=(setarch -R "$WINELOADER")
export WINEDLLOVERRIDES="mscoree,mshtml="

# One stated locale for everything the harness runs, whatever the host's.
# Wine takes the Windows user's locale, and with it the language of the
# user interface, which decides whether qva.exe types into the 2000
# console, from LC_ALL, whether or not the host has that locale installed
# (and from LANG or LC_MESSAGES where it has). So a host in German would
# run every case in German. The prefix is made in this locale too, and
# the demo and the benchmark run in it. C.UTF-8 is English (United States)
# to Wine (language 0409, ANSI code page 1252, OEM 437) and is installed on
# every Debian; a case that wants another language names it for its run
# (QVA_LOCALE in run_qva). QVA_HOST_LOCALE keeps the host's own, for the
# case that shows that the host's does not reach the programs.
: "${QVA_HOST_LOCALE=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}}"
export QVA_HOST_LOCALE
e2e_locale=C.UTF-8
export LC_ALL=$e2e_locale LANG=$e2e_locale

DRIVE="$WINEPREFIX/drive_c"
WORK="$DRIVE/e2e"                       # C:\e2e
ROOT='HKCU\Software\VB and VBA Program Settings\qv'
SETTINGS="$ROOT\\Settings"
SAVED="$ROOT\\XP"
MACHINE='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management'
MACHINE_LIST='C:\machine.sys 16 32'     # what the machine held before the run
SHELL_FOLDERS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
# Where the shell (CSIDL_STARTUP) takes the user's Startup folder from.
USER_SHELL_FOLDERS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'

# Outside a case (the demo, the benchmark, a lane's teardown) the harness's
# failures go to a file beside the prefix: one that an earlier run left
# unsaid is none of this one's.
rm -f "$QVA_E2E_PREFIX.harness"

failures=0
fail() {
  # A check of a state that the harness did not make means nothing.
  harness_ends_case
  echo "FAIL: $*"; failures=$((failures + 1))
}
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
# several runs, to wait for good on a server that had ended; on a loaded
# host a `reg import` was seen to fail once for no reason of its own.
wine_limit=180

# Where the time goes: each Wine program that the harness or a case starts
# is a line "NAME<TAB>SECONDS" in the case's file under build/native/
# e2e-times/FLAVOUR/ (e2e.sh adds the case's own wall time and CPU
# seconds); scripts/times.sh prints them as a table.
times_dir="$(dirname "$QVA_E2E_PREFIX")/e2e-times/$flavour${QVA_E2E_LANE:+-$QVA_E2E_LANE}"
times_file=
# now_us: the wall clock in microseconds.
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
# note_start NAME STARTED_US: one start of NAME, from STARTED_US until now.
note_start() {
  [ -n "$times_file" ] || return 0
  local name=${1##*\\}
  name=${name##*/}
  printf '%s\t%s\n' "${name,,}" "$(( $(now_us) - $2 ))" >> "$times_file"
}
# starting PROGRAM ARG...: what comes before any Wine program starts: the
# case's seed goes in, and what was read of qv is read again after it,
# unless the program only reads the registry. Only the case's own shell
# imports the seed, so that it is in before whatever that shell starts
# next: a program started from a background shell or inside a command
# substitution while a seed waits is a harness failure, and never starts.
# (A background start that took the seed once let qva.exe start before the
# import was done, on the registry of the case before.)
starting() {
  # A harness failure that a command substitution or a background shell
  # noted (another seed, a start Wine refused) ends the case before
  # anything more runs on that state.
  harness_ends_case
  if [ "$BASHPID" != "$case_shell" ] && [ -f "$WORK/seed-pending.reg" ]; then
    harness_failure "$1 was to start from a background shell or a command substitution while the case's seed waited to go in (flush_seed puts it in from the case's own shell)"
    exit 125
  fi
  flush_seed
  case "${1,,} ${2:-}" in
    'reg query'|'reg export') ;;
    *) drop_reads ;;
  esac
}
# bounded ARG...: the Wine program, ended after wine_limit seconds.
bounded() {
  local t0 rc
  starting "$@"
  event "start $*"
  t0=$(now_us)
  timeout -k 5 "$wine_limit" "${wine_loader[@]}" "$@"
  rc=$?
  note_start "$1" "$t0"
  event "end $1: $rc"
  return "$rc"
}
# ran_out STARTED: whether a program started at STARTED (in $SECONDS) ran
# out its time.
ran_out() { [ $((SECONDS - $1)) -ge $((wine_limit - 1)) ]; }
# The harness's own Wine programs (reg, attrib, and the test tree's
# short_path.exe, which only prints a folder's 8.3 name): a failure of
# theirs is none of qva's. One that fails for another reason than a key or
# value that is not there (which a query or a deletion may meet on purpose),
# or that hangs, is made once more on a new server, and says so on a line
# of the case's output of its own, "retried: COMMAND: WHY", which also goes
# to the flavour's retries.log for the run's summary; so is one whose start
# met the lane's server going down. Any other program (qva.exe,
# qvstage.exe, a stand-in) is never run twice.
harness_tool() {
  case "${1,,}" in
    reg|attrib|*\\reg.exe|*\\attrib.exe|*\\short_path.exe) return 0 ;;
  esac
  return 1
}
# wine_failed_a_start PROGRAM ERRORS: a program under test or a stand-in,
# or a program that it started, that Wine itself failed to start, as
# ERRORS (what went to the error stream, with Wine's own errors) tells,
# never ran, and is not started again: a start that could not reach the
# lane's Wine server (the lane keeps its server up, so one that went down
# is the harness's failure), or a process that could not map Windows'
# shared user data (see wine_loader). Either is a harness failure, never
# a pass or a fail of the program's.
wine_failed_a_start() {
  local line
  if grep -q 'cannot connect to it' "$2" 2>/dev/null; then
    harness_failure "$1 never started: the lane's Wine server was going down"
  elif line=$(grep -m 1 'failed to map the shared user data' "$2" 2>/dev/null); then
    harness_failure "Wine failed to start a process in the run of $1: $(tr -d '\r' <<<"$line")"
  fi
  return 0
}
# The line goes to a file that the case prints at its end (a command may
# have been run with its output taken or thrown away), or at once outside
# a case.
retried() {  # COMMAND WHY
  local line="retried: $1: $2"
  if [ -n "$times_file" ]; then
    echo "$line" >> "$times_file.retried"
    echo "${case_name:-?}: $line" >> "$times_dir/retries.log"
  else
    echo "$line" >&2
  fi
}
# in_background PROGRAM ARG...: PROGRAM started through w in the
# background, once the case's own shell has put the seed in.
in_background() {
  starting "$@"
  ( w "$@" & )
}
w() {
  local out err rc started=$SECONDS why=
  out=$(mktemp) err=$(mktemp)
  # Output through a file: a pipe that a Wine program was handed can stay
  # open in the server after the program, and its reader would wait.
  if ! harness_tool "$1"; then
    # A program under test or a stand-in says Wine's own errors too, for
    # the evidence.
    WINEDEBUG=-all,err+all bounded "$@" >"$out" 2>"$err"
    rc=$?
    { echo "$* (exit code $rc)"; cat "$err"; } | keep_evidence stderr.txt
    wine_failed_a_start "$1" "$err"
  else
    bounded "$@" >"$out" 2>"$err"
    rc=$?
    if grep -q 'cannot connect to it' "$err"; then
      why="it never started: the lane's Wine server was going down"
    elif ran_out "$started"; then
      why="no end within ${wine_limit}s"
    elif [ "$rc" != 0 ] && ! grep -qi 'unable to find' "$out" "$err"; then
      why="ended with $rc: $(cat "$out" "$err" | tr -d '\r' | grep -v '^$' | head -n 1)"
    fi
  fi
  if [ -n "$why" ]; then
    # A new server ends every program that the old one carried, and with
    # them whatever the case keeps running from its folder (a box closer,
    # a program holding a file open): the case could no longer be what it
    # says.
    local running
    running=$(lane_processes 'c:\\e2e\\')
    if [ -n "$running" ]; then
      rm -f "$out" "$err"
      harness_failure "$* failed ($why), and a new Wine server would end what the case keeps running: $(programs_named $running)"
      return 125
    fi
    retried "$*" "$why"
    new_server
    bounded "$@" >"$out" 2>"$err"
    rc=$?
  fi
  cat "$out"
  rm -f "$out" "$err"
  return "$rc"
}
relay_include='MessageBoxA;LookupPrivilegeValueA;WritePrivateProfileStringA;MsgWaitForMultipleObjects;VarCyFromStr;VarBoolFromStr;AdjustTokenPrivileges;OpenProcessToken'

ws() {
  local before rc
  [ -z "$evidence_lane" ] || before=$(server_pids)
  "$WINESERVER" "$@" </dev/null >/dev/null 2>&1
  rc=$?
  [ -z "$evidence_lane" ] || event "server: wineserver $* ($rc): server ${before:-none} before, $(server_pids | sed 's/^$/none/') after"
  return "$rc"
}
# Waits for the server to end, at most LIMIT seconds (default 60), and ends
# it (which saves the registry) when it has not: no wait for it is unbounded.
ws_wait() {
  event "server: waiting for its end"
  timeout "${1:-60}" "$WINESERVER" -w 2>/dev/null && { event "server: ended"; return; }
  ws -k
  timeout 10 "$WINESERVER" -w 2>/dev/null
  event "server: ended after wineserver -k ($?)"
}

# Every start of the server also starts Wine's own processes (services,
# devices, plug and play): a second or so natively, ten to forty seconds of
# emulated start-up, and under the emulation they were seen not to end by
# themselves. So each lane keeps its server up (wineserver -p, started by
# its first case) until its teardown (under the emulation in the lane's
# namespace, flavour.sh), and Wine's own processes with it. A case ends
# its programs instead of the server, and waits for them instead of for
# the server's end.
#
# Wine's own processes, which a server kept up keeps.
wine_own='\\(services|winedevice|plugplay|svchost|explorer|rpcss)[.]exe'
# lane_processes PATTERN [EXCEPT]: the Unix processes whose command line
# matches PATTERN (a Perl regular expression, any case), and not
# EXCEPT, and that belong to this lane's prefix: lanes run side by side,
# and a lane outside a namespace sees the processes of every other lane
# too. One program a look, as the waits below look ten times a second.
lane_processes() {
  perl -e '
    my ($want, $except, $prefix) = @ARGV;
    opendir my $proc, "/proc" or exit;
    local $/;
    for my $pid (grep { /^\d+$/ && $_ != $$ } readdir $proc) {
      open my $c, "<", "/proc/$pid/cmdline" or next;
      my $cmd = <$c> // "";
      $cmd =~ tr/\0/ /;
      next unless $cmd =~ /$want/i;
      next if $except ne "" && $cmd =~ /$except/i;
      open my $e, "<", "/proc/$pid/environ" or next;
      my $env = <$e> // "";
      print "$pid\n" if index("\0$env", "\0WINEPREFIX=$prefix\0") >= 0;
    }' -- "$1" "${2:-}" "$WINEPREFIX"
}
# The Unix processes of the lane's Windows programs other than Wine's own.
programs() { lane_processes '[.]exe' "$wine_own"; }
# programs_named PID...: "PID COMMAND" each, comma separated, for the
# events.
programs_named() {
  local pid
  for pid in "$@"; do
    printf '%s %s, ' "$pid" "$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | sed 's/ *$//')"
  done | sed 's/, $//'
}
# Ends every Windows program but Wine's own, and waits until they are gone.
end_programs() {
  local pids tenths=100
  pids=$(programs)
  [ -n "$pids" ] && event "ending programs: $(programs_named $pids)"
  [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
  while [ -n "$(programs)" ] && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
}

# Under the emulation, in the lane's namespace: every Wine process ends,
# whatever it waits for.
end_every_wine_process() {
  [ "${QVA_WINE_NS:-}" = inside ] && pkill -KILL -f "$WINELOADER|$WINESERVER"
}
# end_server: the lane's server and its programs end: the server is asked
# first, which saves the registry (what a case seeded, or what qva.exe's
# run left there, stays), and under the emulation whatever is left of it
# is ended.
end_server() {
  ws -k
  ws_wait 30
  end_every_wine_process
}
# A new server, and none of the old one's programs.
new_server() {
  end_server
  ws -p
}

# lane_programs_now: the lane's Windows programs as a program under test
# starts, for the evidence.
lane_programs_now() {
  [ -n "$case_evidence" ] || return 0
  programs_named $(programs) | tr ',' '\n' | sed 's/^ //' | keep_evidence programs.txt
}

# Waits, at most 60 s, until whatever qva.exe's run set going has ended:
# every program of the lane but Wine's own.
settle() {
  local tenths=600
  while [ -n "$(programs)" ] && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
}

# The end of a case: nothing of it goes on into the next.
end_case() {
  end_programs
}

make_prefix() {
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  # In a 64-bit prefix wineboot also complains about syswow64's rundll32
  # where no 32-bit code runs; the prefix is sound all the same.
  local started=$SECONDS rc=0
  bounded wineboot -i >/dev/null 2>&1 || rc=$?
  if ran_out "$started" || { [ "$rc" != 0 ] && [ ! -f "$WINEPREFIX/system.reg" ]; }; then
    # As in w: the prefix is made once more, on a new server.
    retried "wineboot -i" "$(ran_out "$started" && echo "no end within ${wine_limit}s" || echo "ended with $rc and made no registry")"
    end_server
    rm -rf "$WINEPREFIX"
    rc=0
    bounded wineboot -i >/dev/null 2>&1 || rc=$?
  fi
  [ "$rc" = 0 ] || [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot failed"; exit 1; }
  # The null display driver; Wine's relay trace, limited to the calls
  # whose arguments no outcome under Wine shows (see relay_calls); no
  # debugger: Wine's own desktop program crashes under the emulation at
  # every start of the server, which would start Wine's debugger each
  # time, to stay for good, and with an empty debugger command none starts,
  # and a crashed program just ends. One import.
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="null"\r\n'
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Debug]\r\n"RelayInclude"="%s"\r\n' "$relay_include"
    printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"Debugger"=""\r\n'
    # Wine's own services that start with every session (the event log,
    # the mount manager, the network and plug-and-play drivers, each in a
    # process of its own) start when a program asks for them instead: a
    # session's end (qva.exe's restart) ends them, and under the emulation
    # their start at the next Wine program took 15 to 35 s. Neither program
    # asks for them; drives come from the prefix's dosdevices all the same.
    local service
    for service in Eventlog MountMgr NDIS nsiproxy PlugPlay; do
      printf '\r\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\%s]\r\n"Start"=dword:00000003\r\n' "$service"
    done
  } > "$DRIVE/prefix.reg"
  w reg import 'C:\prefix.reg' >/dev/null ||
    { echo "the prefix's settings (display driver, relay trace) could not be made"; exit 1; }
  rm -f "$DRIVE/prefix.reg"
  # The lane's first case starts the server it keeps.
  ws -k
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
  end_programs
  ws -p     # starts the lane's server unless it is up
  rm -rf "$WORK"
  mkdir -p "$WORK/Startup"
  cp "$QVA_WIN_BUILD/qva.exe" "$WORK/"
  : > "$WORK/Startup/qva.lnk"
  # No settings or saved list of an earlier case, the shell's Startup
  # folder at C:\e2e\Shell, which holds nothing unless the case puts it
  # there, Wine's default Windows version and the machine's list as it
  # stood. A slate that could not be cleaned would pass or fail the case at
  # random.
  {
    printf '[-%s]\r\n' "$(reg_key "$ROOT")"
    # The shell takes its folder from User Shell Folders (where the folder
    # is not there, it names none, and the programs read the same value),
    # and writes its answer into the Shell Folders cache whenever a program
    # asks: the two agree until a case makes the cache differ, just before
    # the program it is for. A case may name another folder (a Japanese
    # user's), or take Wine's own by deleting both values (the life cases).
    local key
    for key in "$USER_SHELL_FOLDERS" "$SHELL_FOLDERS"; do
      printf '\r\n[%s]\r\n"Startup"="C:\\\\e2e\\\\Shell"\r\n' "$(reg_key "$key")"
    done
    # Wine's own Windows version for the user's programs, as the prefix
    # had it: a case that wants another sets it (wine_version, or for
    # qvstage.exe alone its AppDefaults).
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"=-\r\n'
    printf '\r\n[-HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\qvstage.exe]\r\n'
  } | pend_seed "cleaning the registry for the case"
  seed_list "$MACHINE" "$MACHINE_LIST"
}

# The registry a case starts from: what fresh, wine_version, save_list,
# seed, seed_value and stage_example put there collects in one REGEDIT4
# file, imported by one Wine program just before the case's next Wine
# program starts. Each piece says what it is, for the message when the
# import fails.
# pend_seed WHAT: standard input's .reg lines (no header) join the seed.
pend_seed() {
  local file="$WORK/seed-pending.reg"
  [ -f "$file" ] || printf 'REGEDIT4\r\n' > "$file"
  { printf '\r\n'; cat; printf '\r\n'; } >> "$file"
  # A file, not a variable: the pieces often come down a pipe, whose end
  # runs in a shell of its own.
  printf '%s\n' "$1" >> "$file.what"
}
# flush_seed: the seed imported, if there is one.
flush_seed() {
  local file="$WORK/seed-pending.reg" what
  [ -f "$file" ] || return 0
  what=$(paste -sd, "$file.what" | sed 's/,/, /g')
  mv "$file" "$WORK/seed.reg"
  rm -f "$file.what"
  import_reg seed.reg "$what"
}

# A case never runs the programs on a state it did not make without
# knowing it, and such a case is no pass or fail of theirs. Every import
# of the case (import_reg) ends with a marker unique to it, the value Seed
# of the key below, beside qv, which neither program touches, and only the
# case's own shell imports, each import done before the next program
# starts (starting). After each run of a program under test, and before
# anything is said of it, the store must still hold the latest import's
# marker (verify_seed): an import lost with a server that ended before it
# saved it, or another one over it (an older seed, a program of the case
# before), leaves another marker or none, and the case ends as a harness
# failure, never as a pass or fail of the programs. The look is the
# export that the case's reads of qv take afterwards (read_qv), so it
# costs a Wine program only where the case would start another, or end,
# before it reads a setting. (That the lane's server which took the import was still up is no
# proof: another import on that server replaces what it took.)
STORE='HKCU\Software\VB and VBA Program Settings'
SEED_KEY="$STORE\\qva-e2e-seed"
seed_marker=
seed_count=0
# import_reg FILE WHAT: C:\e2e\FILE (a REGEDIT4 or version 5 file, in any
# of the byte forms reg reads) imported, with the case's next marker at its
# end; the file as imported and what reg answered are kept as the case's
# evidence.
import_reg() {
  local file=$1 what=$2 kept= answer rc marker
  seed_count=$((seed_count + 1))
  marker="${case_name:-$flavour} import $seed_count of $case_shell at $EPOCHREALTIME"
  printf '\r\n[%s]\r\n"Seed"=%s\r\n' "$(reg_key "$SEED_KEY")" "$(reg_text "$marker")" >> "$WORK/$file"
  if [ -n "$case_evidence" ]; then
    mkdir -p "$case_evidence"
    kept=$(evidence_file seed.reg)
    cp "$WORK/$file" "$kept"
  fi
  event "seed ${kept##*/}: importing $file ($what), marker '$marker'"
  answer=$(w reg import "C:\\e2e\\$file" 2>&1)
  rc=$?
  [ -z "$kept" ] || printf 'exit code %s\n%s\n' "$rc" "$answer" > "${kept%.reg}.answer"
  seed_marker=$marker
  event "seed ${kept##*/}: imported ($rc) by the server $(server_pids | sed 's/^$/none/')"
  [ "$rc" = 0 ] || harness_failure "reg import of $what ended with $rc: $answer"
}
# verify_seed PROGRAM: after a run of PROGRAM, a program under test, the
# case ends as a harness failure unless the store holds the latest
# import's marker.
verify_seed() {
  [ -n "$seed_marker" ] || return 0
  event "seed: looked at after $1"
  # An export made since the run started (each start drops the last one)
  # has looked already.
  read_qv
}
# seed_marker_held: for an export just made, the case ends as a harness
# failure unless it holds the latest import's marker.
seed_marker_held() {
  [ -n "$seed_marker" ] || return 0
  local held
  held=$(cat "$WORK/seed-marker.txt" 2>/dev/null)
  [ "$held" = "$seed_marker" ] && return 0
  harness_failure "the store did not hold the case's seed: the latest import's marker is '$seed_marker', the store held '${held:-none}'"
}

# harness_failure WHY: the harness did not make the state the case runs
# the programs on, or cannot read it: the case ends at once, as neither a
# pass nor a fail of qva's (exit code 3). From a background shell or a
# command substitution the line goes to the error stream and to a file
# that the case's own shell looks at before it starts a program, before
# any check fails and at the case's end.
harness_failure() {
  local line="HARNESS FAILURE: $1"
  event "$line"
  echo "$line" >> "$(harness_file)"
  if [ "$BASHPID" != "$case_shell" ]; then
    [ -n "${case_output:-}" ] || echo "$line" >&2
    return 1
  fi
  harness_ends_case
}
harness_file() { echo "${times_file:-$QVA_E2E_PREFIX}.harness"; }
# harness_ends_case: where the case met a harness failure, it ends here.
# A case's verdict is e2e.sh's, which holds back what the case said until
# then; elsewhere (the demo, the benchmark) the lines are said here.
harness_ends_case() {
  [ "$BASHPID" = "$case_shell" ] || return 0
  local file
  file=$(harness_file)
  [ -s "$file" ] || return 0
  if [ -z "${case_output:-}" ]; then
    # To the error stream: the failure may come inside a command whose
    # output goes to a file or nowhere.
    awk '!seen[$0]++' "$file" >&2
    rm -f "$file"
  fi
  end_case
  exit 3
}
# reg_key KEY: KEY as a .reg file names it (HKCU and HKLM spelt out).
reg_key() {
  local key=${1/#HKCU/HKEY_CURRENT_USER}
  echo "${key/#HKLM/HKEY_LOCAL_MACHINE}"
}
# reg_text TEXT: TEXT as a .reg file's string, quoted.
reg_text() {
  local text=${1//\\/\\\\}
  echo "\"${text//\"/\\\"}\""
}
# seed_value KEY NAME TEXT: a string value; TEXT "-" deletes the value.
seed_value() {
  local data
  if [ "$3" = - ]; then data=-; else data=$(reg_text "$3"); fi
  printf '[%s]\r\n%s=%s\r\n' "$(reg_key "$1")" "$(reg_text "$2")" "$data" |
    pend_seed "$2 in $1"
}

# wine_version NAME: the Windows that Wine shows the case's programs
# (win98, winme, win2k, winxp), as GetVersionExA reports it.
wine_version() { seed_value 'HKCU\Software\Wine' Version "$1"; }

# save_list TEXT: the saved copy of the paging-file list, as the main
# application leaves it before the restart ("\0" between strings).
save_list() { seed_list "$SAVED" "$1"; }
# seed_list KEY TEXT: KEY's PagingFiles as the REG_MULTI_SZ TEXT ("\0"
# between strings), in a .reg file's ANSI form.
seed_list() {
  seed_list_bytes "$1" \
    "$(printf '%s' "$2" | perl -pe 's/\\0/\0/g; $_ = join "", map { sprintf "%02x,", ord } split //')00,00"
}
# seed_list_bytes KEY BYTES: KEY's PagingFiles from its bytes as a REGEDIT4
# hex(7) writes them ("43,3a,00,00"), for a list of any form.
seed_list_bytes() {
  printf '[%s]\r\n"PagingFiles"=hex(7):%s\r\n' "$(reg_key "$1")" "$2" |
    pend_seed "PagingFiles in $1"
}

# seed NAME=VALUE ...: string values in the settings section, as the main
# application writes them (in the ANSI form).
seed() {
  local pair
  for pair in "$@"; do
    printf '[%s]\r\n%s=%s\r\n' "$(reg_key "$SETTINGS")" \
      "$(reg_text "${pair%%=*}")" "$(reg_text "${pair#*=}")"
  done | pend_seed "seeding the store"
}
seed_raw() {  # extra .reg lines under the settings key (UTF-16 hex forms)
  flush_seed
  { echo 'Windows Registry Editor Version 5.00'; echo; echo "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\qv\\Settings]"; printf '%s\n' "$@"; } > "$WORK/raw.reg"
  import_reg raw.reg "raw values in qv\\Settings"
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
  ' "$src" | sed '1{/^REGEDIT4/d}' | pend_seed "importing $(basename "$src")"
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
# trace.log. QVA_LOCALE, when given, is the run's Unix locale in place of
# the harness's English one; Wine takes the Windows user's locale, and the
# language of the user interface, from it. A run that does not end in
# time, or ends with an exit code other than 0, fails the case (once the
# store is known to have held the seed).
run_qva() {
  local limit=${1:-120} trace=${QVA_TRACE:-trace+process}
  grep -q '"RelayInclude"' "$WINEPREFIX/user.reg" 2>/dev/null && trace+=',+relay'
  local t0
  starting qva.exe
  lane_programs_now
  event "start qva.exe"
  t0=$(now_us)
  ( cd "$WORK" && env ${QVA_LOCALE:+LC_ALL="$QVA_LOCALE"} WINEDEBUG="-all,err+virtual,$trace" \
      timeout "$limit" "${wine_loader[@]}" 'C:\e2e\qva.exe' > "$WORK/qva.out" 2> "$WORK/trace.log" )
  qva_rc=$?
  note_start qva.exe "$t0"
  event "end qva.exe: $qva_rc"
  wine_failed_a_start qva.exe "$WORK/trace.log"
  # Whatever the session's end set going finishes before anything is read,
  # and nothing is said of the run before the store is known to have held
  # the seed.
  settle
  verify_seed qva.exe
  if [ "$qva_rc" = 124 ]; then
    fail "qva.exe did not end within ${limit}s"
  elif [ "$qva_rc" != 0 ]; then
    fail "qva.exe ended with $qva_rc"
  fi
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
  # The first line of Wine's own with a thread in front: an error from
  # before the process had its first thread has none.
  thread=$(grep -m 1 -E '^[0-9a-f]+:' "$WORK/trace.log" 2>/dev/null | cut -d: -f1)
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

# Reads of the store under qv (the settings, the saved copy, the record)
# come from one export of the store (qv and the seed's marker beside it),
# made at the first such read after a Wine program ran: a Wine program a
# read, not a `reg query` each. A value that
# is no plain string there, and a key elsewhere, are read with `reg query`,
# whose form the cases compare against.
qv_export="qv-export.txt"
# drop_reads: every Wine program that starts may change the store.
drop_reads() { [ -n "${WORK:-}" ] && rm -f "$WORK/$qv_export"; return 0; }
# read_qv: the export of qv as "KEY<TAB>NAME<TAB>TEXT" for a plain string,
# "KEY<TAB>NAME<TAB><TAB>DATA" for another value (DATA as the export
# writes it: dword:..., hex(7):...), "KEY" for a key; key names in upper
# case. The seed's marker goes to seed-marker.txt.
read_qv() {
  [ -f "$WORK/$qv_export" ] && return 0
  local out rc
  rm -f "$WORK/qv-export.reg" "$WORK/seed-marker.txt"
  out=$(w reg export "$STORE" 'C:\e2e\qv-export.reg' /y)
  rc=$?
  if [ "$rc" != 0 ] && ! grep -qi 'unable to find' <<<"$out"; then
    harness_failure "exporting the store: reg ended with $rc: $out"
    return 1
  fi
  if [ ! -f "$WORK/qv-export.reg" ]; then
    : > "$WORK/$qv_export"     # no store at all
    seed_marker_held
    return
  fi
  iconv -f UTF-16 -t UTF-8 "$WORK/qv-export.reg" | tr -d '\r' | perl -ne '
    BEGIN { ($root, $marker_key) = map { uc } @ARGV[0, 1]; $marker_file = $ARGV[2]; @ARGV = () }
    chomp;
    # A long value goes on over lines that end in a backslash.
    if (s/\\$//) { $more .= $_; next }
    $_ = $more . $_; $more = "";
    s/^\s+//;
    if (/^\[(.*)\]$/) {
      $key = uc $1;
      $in_qv = $key eq $root || index($key, "$root\\") == 0;
      print "$key\n" if $in_qv;
      next;
    }
    next unless defined $key && /^"((?:[^"\\]|\\.)*)"=(.*)$/;
    my ($name, $data) = ($1, $2);
    $name =~ s/\\(.)/$1/g;
    if ($key eq $marker_key && $name eq "Seed" && $data =~ /^"(.*)"$/) {
      open my $m, ">", $marker_file or die; print $m "$1\n"; close $m;
    }
    next unless $in_qv;
    if ($data =~ /^"((?:[^"\\]|\\.)*)"$/) {
      my $text = $1; $text =~ s/\\(.)/$1/g;
      print "$key\t$name\t$text\n";
    } else {
      $data =~ s/,\s+/,/g;
      print "$key\t$name\t\t$data\n";
    }' "$(reg_key "$ROOT")" "$(reg_key "$SEED_KEY")" "$WORK/seed-marker.txt" \
    > "$WORK/$qv_export.new" && mv "$WORK/$qv_export.new" "$WORK/$qv_export"
  { cat "$WORK/$qv_export"; echo "seed marker: $(cat "$WORK/seed-marker.txt" 2>/dev/null)"; } |
    keep_evidence export.txt
  event "export of qv read"
  seed_marker_held
}
# qv_tree: every key and value under qv, sorted; nothing when there is no
# qv.
qv_tree() { read_qv && LC_ALL=C sort "$WORK/$qv_export"; }
# under_qv KEY: whether KEY is qv or below it.
under_qv() {
  local key=${1^^} root=${ROOT^^}
  [ "$key" = "$root" ] || [ "${key#"$root"\\}" != "$key" ]
}
# long_key KEY: KEY as the export names it, in upper case.
long_key() { local key; key=$(reg_key "$1"); echo "${key^^}"; }

reg_value() {  # key value: "TYPE DATA" as reg query prints it, or "absent"
  local out
  if under_qv "$1" && read_qv; then
    out=$(awk -F'\t' -v k="$(long_key "$1")" -v n="$2" '
      $1 == k && NF > 1 && tolower($2) == tolower(n) {
        if (NF == 4) print "other"; else print "REG_SZ " $3; found = 1; exit }
      END { if (!found) print "absent" }' "$WORK/$qv_export")
    [ "$out" = other ] || { echo "$out"; return; }
  fi
  out=$(w reg query "$1" /v "$2" | tr -d '\r' | grep -E "^\s+$2\s" | sed -E "s/^\s+$2\s+//")
  [ -n "$out" ] && echo "$out" | sed -E 's/\s+/ /' || echo absent
}
key_exists() {
  if under_qv "$1" && read_qv; then
    grep -qxF "$(long_key "$1")" "$WORK/$qv_export"
    return
  fi
  w reg query "$1" >/dev/null 2>&1
}
# record_of: the run's record in qv\LastRun, one NAME=TEXT a line by name,
# each time of day (YYYY-MM-DD hh:mm:ss) as T; a value of another type
# shows its type.
record_of() {
  local key
  key=$(long_key "$ROOT\\LastRun")
  if read_qv && ! awk -F'\t' -v k="$key" '$1 == k && NF == 4 { bad = 1 } END { exit !bad }' "$WORK/$qv_export"; then
    awk -F'\t' -v k="$key" '$1 == k && NF == 3 { print $2 "=" $3 }' "$WORK/$qv_export"
  else
    w reg query "$ROOT\\LastRun" | tr -d '\r' |
      sed -nE 's/^\s+(\S+)\s+REG_SZ\s*(.*)$/\1=\2/p; s/^\s+(\S+)\s+(REG_\S+).*$/\1=\2/p'
  fi | sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/T/g' | LC_ALL=C sort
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
  # As long as it waits for a box (BOX_WAIT_MS, 4 minutes at most).
  wine_limit=300 BOX_LOG='C:\e2e\box.log' in_background 'C:\e2e\box_closer.exe'
}

