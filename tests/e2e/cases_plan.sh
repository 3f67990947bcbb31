# shellcheck shell=bash
# qvstage plan under Wine: for each example job, imported as an
# administrator would, the plan changes nothing (the keys either program
# touches and the job's files, compared before and after) and foretells
# what qva.exe then does: the programs with their command lines, the
# System.ini and wininit.ini edits, the machine's paging-file list, the
# keys and the closing action. A 2000 example imported on XP is warned
# about. e2e.sh sources this file; the helpers come from wine_lib.sh.

# What plan may not change: the keys of either program (the store, the
# shell's folders, the machine's list), as reg exports them, and the job's
# files with their content and modes.
plan_state() {
  local key
  for key in "$STORE" "$SHELL_FOLDERS" "$MACHINE"; do
    echo "== $key"
    rm -f "$WORK/plan-state.reg"
    if run_wine reg export "$key" 'C:\e2e\plan-state.reg' /y > /dev/null 2>&1; then
      iconv -f UTF-16 -t UTF-8 "$WORK/plan-state.reg" | tr -d '\r'
    else
      echo absent
    fi
  done
  (cd "$WORK" && find WINDOWS WINNT Startup Shell -type f 2>/dev/null | LC_ALL=C sort |
     while read -r f; do echo "$(stat -c %a "$f") $(md5sum < "$f" | cut -c1-32) $f"; done)
}

# run_plan: qvstage.exe plan, its output in plan.out (CR LF taken away)
# and its exit code in plan_rc.
run_plan() {
  plan_rc=0
  run_wine 'C:\e2e\qvstage.exe' plan > "$WORK/plan.raw" || plan_rc=$?
  verify_seed "qvstage.exe plan"
  tr -d '\r' < "$WORK/plan.raw" > "$WORK/plan.out"
}

# plan_changes_nothing WHAT: run_plan, and the case fails unless the state
# plan may not change is the same after it.
plan_changes_nothing() {
  local before
  before=$(plan_state)
  run_plan
  expect_eq "$1: what plan changed" "$before" "$(plan_state)"
}

# plan_beside VERSION: qvstage.exe beside qva.exe, seeing Windows VERSION.
plan_beside() {
  cp "$QVA_WIN_BUILD/qvstage.exe" "$WORK/"
  seed_value 'HKCU\Software\Wine\AppDefaults\qvstage.exe' Version "$1"
}

# plan_lines TITLE: the lines indented four blanks below the plan's line
# that ends in TITLE, without their indent.
plan_lines() {
  awk -v t="$1" '
    /^  [^ ]/ { on = substr($0, length($0) - length(t) + 1) == t; next }
    /^[^ ]/ { on = 0 }
    on && /^    / { print substr($0, 5) }' "$WORK/plan.out"
}

case_plan_foretells_each_example() {
  local example version tools foretold ending
  for example in win98 winme win2000 winxp reminder; do
    example_below_e2e "$example"
    case $example in
      win98) version=win98 ;; winme) version=winme ;; win2000) version=win2k ;;
      *) version=winxp ;;
    esac
    # The Windows each example is for, as the plan sees it; qva.exe's runs
    # as the prefix has it, which the stored WinVer alone overrides.
    plan_beside "$version"
    flush_seed
    plan_changes_nothing "$example"
    expect_eq "$example: plan's exit code" 0 "$plan_rc"
    grep -qx 'It runs as staged.' "$WORK/plan.out" ||
      fail "$example: the plan does not say it runs as staged: $(cat "$WORK/plan.out")"
    foretold=$(grep -E '^    "' "$WORK/plan.out" | sed 's/^    //')
    local wininit_lines list_lines closing
    wininit_lines=$(plan_lines 'these lines appended:')
    list_lines=$(plan_lines 'written as:')
    closing=$(grep '^Closing:' "$WORK/plan.out")

    [ "$example" = reminder ] && close_boxes
    STANDIN_LOG='C:\e2e\tools.log' MMC_DONE_MS=300 run_qva 60
    tools=
    [ -f "$WORK/tools.log" ] &&
      tools=$(log_of tools.log | grep -oE 'cmd .*' | sed -E 's/^cmd //')
    expect_eq "$example: the programs foretold" "$foretold" "$tools"
    case $example in
      win98|winme)
        expect_eq "$example: System.ini foretold" on \
          "$(ini_value "$WORK/WINDOWS/System.ini" 386Enh Paging)"
        grep -qF "C:\\e2e\\WINDOWS\\System.ini: [386Enh] Paging=on" "$WORK/plan.out" ||
          fail "$example: the plan does not name the System.ini line"
        expect_eq "$example: wininit.ini foretold" "$wininit_lines" \
          "$(tr -d '\r' < "$WORK/WINDOWS/wininit.ini" 2>/dev/null)" ;;
      win2000|winxp)
        expect_eq "$example: the list foretold" \
          "REG_MULTI_SZ $(awk 'NR > 1 { printf "\\0" } { printf "%s", $0 }' <<<"$list_lines")" \
          "$(reg_value "$MACHINE" PagingFiles)"
        key_exists "$SAVED" && fail "$example: the saved key is still there" ;;
      reminder)
        expect_eq "$example: no list foretold" "" "$list_lines" ;;
    esac
    [ "$example" = win2000 ] && ! grep -q '^Keys: Alt+A, then D' "$WORK/plan.out" &&
      fail "$example: the plan does not foretell the keys"
    [ "$example" = win2000 ] && expect_eq "$example: keys typed" $'key %A\nkey D' \
      "$(log_of tools.log | grep '^key ')"
    ending=$(session_end)
    case $ending in
      restart|shutdown)
        grep -qF "Closing: forced $ending once the shortcut is gone" <<<"$closing" ||
          fail "$example: the run's $ending was not foretold: $closing" ;;
      none)
        grep -qF 'Closing: the reminder box' <<<"$closing" ||
          fail "$example: the reminder was not foretold: $closing"
        grep -q '^dismissed' "$WORK/box.log" 2>/dev/null || fail "$example: no reminder box" ;;
    esac
  done
}

# A job for 2000 imported on XP runs the 2000 work there: plan says so,
# with its warning's exit code, and still changes nothing; the usage
# names plan; with no job, plan ends with its own code.
case_plan_warns_of_a_2000_example_on_xp() {
  fresh
  console_tools
  plan_beside winxp
  stage_example win2000.reg 'WinDir=C:\e2e\WINNT' 'StartupFolder=C:\e2e\Startup'
  flush_seed
  plan_changes_nothing "a 2000 job on XP"
  expect_eq "plan's exit code" 6 "$plan_rc"
  grep -qF 'WinVer names Windows 2000, but this is Windows XP' "$WORK/plan.out" ||
    fail "no warning of a 2000 job on XP: $(cat "$WORK/plan.out")"
  grep -qx 'It runs, with the warnings above.' "$WORK/plan.out" ||
    fail "the plan does not say it runs with warnings"
  # The usage, asked for: a line for plan among the others, on the
  # standard output, and 0.
  local usage rc=0
  usage=$(run_wine 'C:\e2e\qvstage.exe' /? | tr -d '\r') || rc=$?
  verify_seed "qvstage.exe /?"
  expect_eq "qvstage /?: exit code" 0 "$rc"
  grep -q '^  plan      say what the next log-on' <<<"$usage" ||
    fail "the usage does not name plan: $usage"
  # No job at all: its own code, and still on the standard output.
  fresh
  plan_beside winxp
  run_plan
  expect_eq "plan's exit code with no job" 7 "$plan_rc"
  grep -q '^No job is staged: there is no' "$WORK/plan.out" ||
    fail "no job is not said: $(cat "$WORK/plan.out")"
}

# A shortcut that another program holds open looks like any other: the
# plan says the restart follows once it is gone, and that a shortcut that
# cannot be deleted then holds it back for the reminder, which the run
# then shows. A read-only one is said to be so, and stays so.
case_plan_foretells_the_reminder_for_a_held_shortcut() {
  fresh
  plan_beside winxp
  stage_example winxp.reg 'WinDir=C:\e2e\WINDOWS' 'StartupFolder=C:\e2e\Startup'
  flush_seed
  run_wine attrib +r 'C:\e2e\Startup\qva.lnk' >/dev/null
  plan_changes_nothing "a read-only shortcut"
  grep -qF 'C:\e2e\Startup\qva.lnk (StartupFolder): there, read-only' "$WORK/plan.out" ||
    fail "the read-only shortcut is not said: $(cat "$WORK/plan.out")"
  run_wine attrib -r 'C:\e2e\Startup\qva.lnk' >/dev/null
  hold_open 'C:\e2e\Startup\qva.lnk'
  run_plan
  expect_eq "plan's exit code for a held shortcut" 0 "$plan_rc"
  grep -qF 'C:\e2e\Startup\qva.lnk (StartupFolder): there: deleted at the log-on' "$WORK/plan.out" ||
    fail "the held shortcut is not said to be there: $(cat "$WORK/plan.out")"
  grep -qxF 'Closing: forced restart once the shortcut is gone; if the shortcut cannot be deleted then, the restart is held back and the reminder shows.' \
    "$WORK/plan.out" || fail "the hold-back is not foretold: $(grep '^Closing' "$WORK/plan.out")"
  close_boxes
  run_qva 60
  expect_eq "closing action" none "$(session_end)"
  grep -q '^dismissed' "$WORK/box.log" 2>/dev/null || fail "no reminder box in place of the restart"
  [ -e "$WORK/Startup/qva.lnk" ] || fail "the held shortcut is gone"
  end_programs
}
