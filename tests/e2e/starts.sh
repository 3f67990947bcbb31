# shellcheck shell=bash
# Starting a Windows program: what comes before each start, the bounds on
# it, the one retry of the harness's own programs, and the harness
# failures that end a case as neither a pass nor a fail of the programs.
#
# A Wine program that starts while the server of the one before it is
# going down waits for that server to end, but only about five seconds,
# then gives up: "a wine server seems to be running, but I cannot connect
# to it". No such program runs for more than wine_limit seconds: under the
# emulation a program that starts with the server, and so waits for Wine's
# own start-up (wineboot, services, devices), was seen, once in several
# runs, to wait for good on a server that had ended; on a loaded host a
# `reg import` was seen to fail once for no reason of its own.

# note_start NAME STARTED_US: one start of NAME, from STARTED_US (the wall
# clock in microseconds, ${EPOCHREALTIME/./}) until now.
note_start() {
  [ -n "$times_file" ] || return 0
  local name=${1##*\\}
  name=${name##*/}
  printf '%s\t%s\n' "${name,,}" "$(( ${EPOCHREALTIME/./} - $2 ))" >> "$times_file"
}

# starting PROGRAM ARG...: what comes before any Wine program starts: the
# case's seed goes in, and what was read of qv is read again after it,
# unless the program only reads the registry. Only the case's own shell
# imports the seed, so that it is in before whatever that shell starts
# next. (A background start that took the seed once let qva.exe start
# before the import was done, on the registry of the case before.)
starting() {
  # A harness failure that a command substitution or a background shell
  # noted (another seed, a start Wine refused) ends the case before
  # anything more runs on that state.
  harness_ends_case
  if [ "$BASHPID" != "$case_shell" ] && [ -f "$seed_pending" ]; then
    case_error "$(reader_of_the_case "$1") ran inside \$(...), a pipe or the background while the case's seed waited to go in, which only the case's own shell puts in: write flush_seed on a line of its own before it"
    exit 125
  fi
  flush_seed
  case "${1,,} ${2:-}" in
    'reg query'|'reg export') ;;
    *) drop_reads ;;
  esac
}
# reader_of_the_case PROGRAM: the helper the case called that came to
# start PROGRAM (reg_value, record_of, run_wine ...), for the message.
reader_of_the_case() {
  local i
  for ((i = 1; i < ${#FUNCNAME[@]}; i++)); do
    if [[ ${FUNCNAME[i]} == case_* || ${FUNCNAME[i]} == run_case ]]; then
      echo "${FUNCNAME[i - 1]} (starting $1)"
      return
    fi
  done
  echo "$1"
}
# bounded ARG...: the Wine program, ended after wine_limit seconds.
bounded() {
  local t0 rc
  starting "$@"
  event "start $*"
  t0=${EPOCHREALTIME/./}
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
# in_background PROGRAM ARG...: PROGRAM started through run_wine in the
# background, once the case's own shell has put the seed in.
in_background() {
  starting "$@"
  ( run_wine "$@" & )
}
# run_wine PROGRAM ARG...: a Windows program run to its end under Wine,
# at most wine_limit seconds, with its exit code; the harness's own
# programs made once more where they fail for no reason of qva's.
run_wine() {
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
    mapfile -t running < <(lane_processes 'c:\\e2e\\')
    if [ "${#running[@]}" -gt 0 ]; then
      rm -f "$out" "$err"
      harness_failure "$* failed ($why), and a new Wine server would end what the case keeps running: $(programs_named "${running[@]}")"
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
  t0=${EPOCHREALTIME/./}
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

# harness_failure WHY: the harness did not make the state the case runs
# the programs on, or cannot read it: the case ends at once, as neither a
# pass nor a fail of qva's (exit code 3). From a background shell or a
# command substitution the line goes to the error stream and to a file
# that the case's own shell looks at before it starts a program, at each
# check and at the case's end.
harness_failure() {
  case_ends "HARNESS FAILURE: $1"
}
# case_error WHY: the case asked the harness for what it cannot do; it
# ends as harness_failure ends it, as a fault of the case's own (e2e.sh
# ends it with exit code 2), and no harness failure is counted.
case_error() {
  case_ends "CASE ERROR: $1"
}
case_ends() {  # LINE
  event "$1"
  echo "$1" >> "${times_file:-$QVA_E2E_PREFIX}.harness"
  if [ "$BASHPID" != "$case_shell" ]; then
    [ -n "${case_output:-}" ] || echo "$1" >&2
    return 1
  fi
  harness_ends_case
}
# harness_file: where the case's harness failures are noted.
harness_file() { echo "${times_file:-$QVA_E2E_PREFIX}.harness"; }
# harness_ends_case: where the case met a harness failure, it ends here.
# A case's verdict is e2e.sh's, which holds back what the case said until
# then; elsewhere (the demo, the benchmark) the lines are said here.
harness_ends_case() {
  [ "$BASHPID" = "$case_shell" ] || return 0
  local file=${times_file:-$QVA_E2E_PREFIX}.harness
  [ -s "$file" ] || return 0
  if [ -z "${case_output:-}" ]; then
    # To the error stream: the failure may come inside a command whose
    # output goes to a file or nowhere.
    parsers unique-lines "$file" >&2
    rm -f "$file"
  fi
  end_case
  exit 3
}
