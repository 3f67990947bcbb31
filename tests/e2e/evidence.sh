# shellcheck shell=bash
# What a failing end-to-end case leaves to explain it, kept under
# build/native/e2e-evidence/LANE/ (beside e2e-times/):
#   events.log      the lane's Wine programs and server, in the order they
#                   started and ended, for the whole test run: a line each,
#                   "hh:mm:ss.micro SHELL WHAT", SHELL being the process id
#                   of the shell that did it, marked "sub" when that is not
#                   the case's own shell (a background start, or one inside
#                   a command substitution);
#   CASE/seed-N.reg each seed as it was imported, and seed-N.answer what the
#                   import answered (exit code and output);
#   CASE/export-N.txt
#                   each export of qv that the case's checks read;
#   CASE/programs-N.txt
#                   the lane's Windows programs when a program under test
#                   started;
#   CASE/stderr-N.txt
#                   what a program under test or a stand-in run through
#                   run_wine wrote to its error stream, and its exit code;
#   CASE/output.txt what the case said.
# `scripts/test.sh repeat` copies the failing cases' folders and their
# lanes' events.log. The demo and the benchmark keep none (evidence_lane
# is set by e2e.sh alone).

# event WHAT...: a line of the lane's events.log.
event() {
  [ -n "$evidence_lane" ] || return 0
  local shell=$BASHPID
  [ "$BASHPID" = "$case_shell" ] || shell="$BASHPID sub"
  printf '%(%H:%M:%S)T.%s %s %s\n' -1 "${EPOCHREALTIME#*.}" "$shell" "$*" \
    >> "$evidence_lane/events.log"
}

# evidence_file NAME: the path of the case's next NAME-N.EXT (NAME.EXT
# given as NAME.EXT), numbered from 1 in the order they were made.
evidence_file() {
  local base=${1%.*} ext=${1##*.} n
  n=$(find "$case_evidence" -maxdepth 1 -name "$base-*.$ext" 2>/dev/null | wc -l)
  echo "$case_evidence/$base-$((n + 1)).$ext"
}

# keep_evidence NAME.EXT: standard input as the case's next NAME-N.EXT;
# prints nothing, and keeps nothing outside a case.
keep_evidence() {
  if [ -z "$case_evidence" ]; then cat >/dev/null; return 0; fi
  mkdir -p "$case_evidence"
  cat > "$(evidence_file "$1")"
}

# server_pids: the lane's Wine server processes, for the events.
server_pids() {
  lane_processes '(^|/)wineserver' | paste -sd, -
}
