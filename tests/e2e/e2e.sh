#!/usr/bin/env bash
# End-to-end cases: the real qva.exe under Wine, in a throwaway prefix with
# the null display driver: the 32-bit product in a 32-bit prefix, or the
# x86-64 build in a 64-bit one (QVA_WINE_ARCH; see flavour.sh). The settings store is seeded with
# Wine's own reg tool, the way the main application leaves it; afterwards
# the registry, the files, the stand-in tools' logs and Wine's trace of
# process creation tell what the program did.
#
#   e2e.sh setup         make the prefix (once per test run)
#   e2e.sh teardown      end its server
#   e2e.sh CASE          run one case; prints what failed, exits non-zero
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"
case "${1:-}" in
  # The test run's namespace, under the emulation: made before the prefix,
  # ended with the run.
  setup) mkdir -p "$(dirname "$QVA_E2E_PREFIX")"
         hold_namespace "$PPID" || exit 1 ;;
  teardown)
    if [ "${win32_how:-}" = emulated ] && [ "$flavour" = win32 ]; then
      release_namespace
      # The emulation stays inside the run's namespace: outside, the 32-bit
      # loader fails as it did before.
      if host_runs_32bit; then
        echo "FAIL: the 32-bit Wine loader now starts outside the test run's namespace"
        exit 1
      fi
      exit 0
    fi ;;
esac
enter_flavour_namespace "$here/e2e.sh" "$@"

# --- Cases ---------------------------------------------------------------

# The cases, a file for each kind of job (README.md says how to add one).
# shellcheck source=cases_9x.sh
source "$here/cases_9x.sh"
# shellcheck source=cases_2000.sh
source "$here/cases_2000.sh"
# shellcheck source=cases_xp.sh
source "$here/cases_xp.sh"
# shellcheck source=cases_closing_and_settings.sh
source "$here/cases_closing_and_settings.sh"
# shellcheck source=cases_life.sh
source "$here/cases_life.sh"
# shellcheck source=cases_console.sh
source "$here/cases_console.sh"
# shellcheck source=cases_plan.sh
source "$here/cases_plan.sh"

# time_case NAME COMMAND...: COMMAND, with the file of its times (see
# wine_lib.sh) for scripts/times.sh, its wall time and the processor time
# of what it waited for (the Wine programs it ran in the foreground,
# emulator and all) at the end.
time_case() {
  case_name=$1
  shift
  mkdir -p "$times_dir"
  times_file="$times_dir/$case_name.tsv"
  : > "$times_file"
  rm -f "$times_file.harness"
  local t0
  t0=${EPOCHREALTIME/./}
  "$@"
  printf 'case\t%s\n' "$(( ${EPOCHREALTIME/./} - t0 ))" >> "$times_file"
  if [ -f "$times_file.retried" ]; then
    cat "$times_file.retried"
    rm -f "$times_file.retried"
  fi
  # In this shell, not a subshell, whose times would start from naught.
  local user system
  times > "$times_file.cpu"
  { read -r _; read -r user system; } < "$times_file.cpu"
  rm -f "$times_file.cpu"
  printf 'cpu\t%d\n' $(( $(times_us "$user") + $(times_us "$system") )) >> "$times_file"
}
# times_us TIME: one of the times that `times` prints (1m2.345s) in
# microseconds.
times_us() {
  [[ $1 =~ ^([0-9]+)m([0-9]+)[.,]([0-9]{3})s$ ]] || { echo 0; return; }
  echo $(( (10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]}) * 1000000 + 10#${BASH_REMATCH[3]} * 1000 ))
}
run_case() { "case_$1"; end_case; }

# The evidence (evidence.sh) of this lane, and of the case when one runs.
evidence_lane="$(dirname "$QVA_E2E_PREFIX")/e2e-evidence/$flavour${QVA_E2E_LANE:+-$QVA_E2E_LANE}"
mkdir -p "$evidence_lane"

case="${1:-}"
case "$case" in
  setup)
    echo "e2e: $(describe_flavour "$flavour") ($flavour_why)"
    # A new test run: no times, retries or evidence of an earlier one.
    rm -rf "$times_dir" "$evidence_lane"
    mkdir -p "$evidence_lane"
    time_case setup make_prefix ;;
  teardown)
    end_server
    # Wine's own programs of the lane that outlive their server (its device
    # host was seen to) would stay until the host restarts.
    mapfile -t leftover < <(lane_processes '.')
    [ "${#leftover[@]}" = 0 ] || kill -KILL "${leftover[@]}" 2>/dev/null
    exit 0 ;;
  *)
    if ! declare -F "case_$case" >/dev/null; then
      echo "no such case: $case"; exit 2
    fi
    case_evidence="$evidence_lane/$case"
    rm -rf "$case_evidence"
    mkdir -p "$case_evidence"
    event "case $case begins"
    # What the case says waits for its verdict, in a shell of its own whose
    # output goes to a file (no Wine process it starts, nor the server it
    # may start, holds CTest's output open): a harness failure met late
    # makes every check of the case count for nothing, and says so first.
    case_output="$case_evidence/output.txt"
    case_name=$case times_file="$times_dir/$case.tsv"   # as time_case names them
    (
      case_shell=$BASHPID
      time_case "$case" run_case "$case"
      harness_ends_case
      [ "$failures" = 0 ] || { echo "$failures" > "$case_evidence/failures"; exit 1; }
    ) > "$case_output"
    rc=$?
    harness=$(harness_file)
    if [ -s "$harness" ]; then
      parsers unique-lines "$harness"
      if [ -s "$case_output" ]; then
        echo "What the case said, which counts for nothing:"
        sed 's/^/  | /' "$case_output"
      fi
      if grep -q '^CASE ERROR: ' "$harness"; then
        # The case's own fault, not the harness's: no harness failure.
        rm -f "$harness"
        echo "$case: CASE ERROR: the case asked the harness for what it cannot do"
        event "case $case ends: case error"
        exit 2
      fi
      sed "s/^/$case: /" "$harness" | parsers unique-lines >> "$times_dir/harness-failures.log"
      rm -f "$harness"
      echo "$case: HARNESS FAILURE: the harness could not make or keep the state the case runs the programs on, or Wine could not start them; neither a pass nor a fail of theirs"
      event "case $case ends: harness failure"
      exit 3
    fi
    cat "$case_output"
    if [ -f "$case_evidence/failures" ]; then
      event "case $case ends: $(cat "$case_evidence/failures") failed"
      echo "$case: $(cat "$case_evidence/failures") failed"
      exit 1
    fi
    event "case $case ends: $rc"
    [ "$rc" = 0 ] || { echo "$case: ended with $rc"; exit "$rc"; }
    echo "$case: passed"
    ;;
esac

