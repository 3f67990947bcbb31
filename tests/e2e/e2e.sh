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
    if [ -n "$keep_server" ]; then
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

case_empty_store_restarts() {
  fresh
  # Another program of the session, which the forced restart must end.
  stand_in standin_tool other.exe
  ( STANDIN_LOG='C:\e2e\other.log' STANDIN_MS=60000 w 'C:\e2e\other.exe' & )
  for _ in $(seq 300); do grep -q start "$WORK/other.log" 2>/dev/null && break; sleep 0.2; done
  grep -q '^start' "$WORK/other.log" 2>/dev/null || fail "the session's other program did not start"
  run_qva
  expect_eq "closing action" restart "$(session_end)"
  expect_shutdown_privilege
  grep -q '^end' "$WORK/other.log" && fail "the session's other program was not ended"
  pgrep -f 'other.exe' >/dev/null && fail "other.exe still runs"
  true
}

case_shutdown() {
  fresh
  seed Restart=False Shutdown=True "$startup_folder"
  run_qva
  expect_eq "closing action" shutdown "$(session_end)"
  expect_shutdown_privilege
  expect_file_gone "$WORK/Startup/qva.lnk" "shortcut still there"
}

# Wine ends the session without the shutdown privilege, so only its trace
# shows that the privilege Windows NT asks for was looked up, and found, and
# enabled as NT needs it: the token opened for adjusting and querying
# (0x28), the other privileges left as they are (DisableAllPrivileges FALSE;
# TRUE would disable the shutdown privilege too, and NT would refuse the
# restart), and a 16-byte record for the previous state, never a null one.
expect_shutdown_privilege() {
  expect_eq "privilege looked up" '("","SeShutdownPrivilege",?) -> 00000001' \
    "$(relay_calls LookupPrivilegeValueA | sed -E 's/,[0-9a-fA-F]+\)/,?)/')"
  expect_eq "token opened" '(own process,00000028,?) -> 00000001' \
    "$(relay_calls OpenProcessToken | sed -E 's/^\(f+,/(own process,/; s/,[0-9a-fA-F]+\)/,?)/')"
  expect_eq "privilege enabled" '(token,00000000,new state,00000010,record,length) -> 00000001' \
    "$(relay_calls AdjustTokenPrivileges | awk -F'[(),]' '{
       printf "(token,%s,new state,%s,%s,length)%s\n", $3, $5,
         ($6 ~ /^0+$/ ? "NULL" : "record"), substr($0, index($0, ")") + 1) }')"
}

# Wine takes the user's and the system's locale from one variable, so only
# its trace shows which one the conversions are given: the user's
# (LOCALE_USER_DEFAULT, 0x400), as the main application's runtime writes the
# texts, and no flags. Under German formats on an English system the
# system's would read 5,01 as 501.
case_conversions_take_the_users_locale() {
  fresh
  seed WinVer=5.01 Restart=True Manual=True "$startup_folder"
  run_qva
  expect_eq "version converted" '(L"5.01",00000400,00000000,?) -> 00000000' \
    "$(relay_calls VarCyFromStr | sed -E 's/,[0-9a-fA-F]+\)/,?)/')"
  # ScanDisk, PageFile, Restart, Shutdown, Manual, absent ones by their
  # default's word.
  expect_eq "truth values converted" \
'(L"False",00000400,00000000,?) -> 00000000
(L"False",00000400,00000000,?) -> 00000000
(L"True",00000400,00000000,?) -> 00000000
(L"False",00000400,00000000,?) -> 00000000
(L"True",00000400,00000000,?) -> 00000000' \
    "$(relay_calls VarBoolFromStr | sed -E 's/,[0-9a-fA-F]+\)/,?)/')"
  expect_eq "closing action" restart "$(session_end)"
}

# Windows refuses to delete a read-only file: the shortcut loses that
# attribute and goes, and the restart follows. The XP branch's second try
# finds nothing, which Windows reports as such: no reason to hold back.
case_read_only_shortcut_goes() {
  fresh
  seed WinVer=5.01 PageFile=True Restart=True "$startup_folder"
  save_list "$saved_list"
  w attrib +r 'C:\e2e\Startup\qva.lnk' >/dev/null
  w attrib 'C:\e2e\Startup\qva.lnk' | grep -q '^[A-Z ]*R' || fail "the shortcut is not read-only"
  run_qva
  expect_file_gone "$WORK/Startup/qva.lnk" "the read-only shortcut is still there"
  expect_eq "machine list" "REG_MULTI_SZ $saved_list" "$(reg_value "$MACHINE" PagingFiles)"
  expect_eq "closing action" restart "$(session_end)"
}

# A shortcut that cannot be deleted (here its path is too long for the
# file functions) would start qva.exe at every log-on, and a forced restart
# with it a loop: the branch's work runs, and the run ends with Windows
# running.
case_undeletable_shortcut_ends_without_restart() {
  fresh
  local a b
  a=$(printf 'a%.0s' $(seq 200)) b=$(printf 'b%.0s' $(seq 60))
  mkdir -p "$WORK/$a/$b"
  : > "$WORK/$a/$b/qva.lnk"
  # C:\e2e\ and the two folders: 268 characters, 276 with \qva.lnk.
  seed WinVer=5.01 PageFile=True Restart=True "StartupFolder=C:\\e2e\\$a\\$b"
  save_list "$saved_list"
  run_qva
  [ -e "$WORK/$a/$b/qva.lnk" ] || fail "the shortcut with the long path is gone"
  expect_eq "machine list" "REG_MULTI_SZ $saved_list" "$(reg_value "$MACHINE" PagingFiles)"
  key_exists "$SAVED" && fail "the saved key is still there"
  expect_eq "closing action" none "$(session_end)"
}

case_manual_reminder() {
  fresh
  seed Restart=False Manual=True "$startup_folder"
  close_boxes
  run_qva 60
  expect_eq "closing action" none "$(session_end)"
  expect_eq "reminder box" \
"box caption=Quarvel
text=Remember to restart Windows
buttons=OK
icon=1
dismissed" \
"$(log_of box.log | awk '
  /^box/ {print}
  /class=Static/ && /text=./ {sub(/.*text=/, "text="); print}
  /class=Button/ {sub(/.*text=/, ""); buttons = buttons (buttons ? "," : "") $0}
  /icon=1/ {icon = 1}
  /^dismissed/ {print "buttons=" buttons; print "icon=" icon; print}')"
  # OK with the exclamation icon: 48.
  expect_eq "reminder style" '(00000000,"Remember to restart Windows","Quarvel",00000030) -> 00000001' \
    "$(relay_calls MessageBoxA)"
  expect_file_gone "$WORK/Startup/qva.lnk" "shortcut still there"
}

case_no_branch_for_other_versions() {
  local version
  for version in 4 5.02; do
    fresh
    # No branch, yet the closing action still comes: the shutdown stored.
    seed "WinVer=$version" 'WinDir=C:\e2e\WINDOWS' BootDrive=C: PageFile=True \
      ScanDisk=True Restart=False Shutdown=True "$startup_folder"
    save_list 'C:\pagefile.sys 8 8'
    nine_x_tools WINDOWS
    STANDIN_LOG='C:\e2e\tools.log' run_qva 60
    [ -e "$WORK/tools.log" ] && fail "WinVer $version ran a tool"
    [ -e "$WORK/WINDOWS/System.ini" ] && fail "WinVer $version wrote System.ini"
    expect_eq "WinVer $version machine list" "REG_MULTI_SZ $MACHINE_LIST" "$(reg_value "$MACHINE" PagingFiles)"
    key_exists "$SAVED" || fail "WinVer $version deleted the saved copy"
    expect_file_gone "$WORK/Startup/qva.lnk" "WinVer $version: shortcut still there"
    expect_eq "WinVer $version closing action" shutdown "$(session_end)"
  done
}

case_bad_input() {
  fresh
  # Wrong types, a huge string, an embedded NUL, a non-number; and a
  # shortcut that is a folder. Manual alone is sound, so the box comes.
  rmdir "$WORK/Startup" 2>/dev/null; rm -rf "$WORK/Startup"; mkdir -p "$WORK/Startup/qva.lnk"
  local huge
  huge=$(head -c 100000 /dev/zero | tr '\0' 'x')
  seed WinVer=five "WinDir=$huge" Restart=maybe "$startup_folder"
  seed_raw '"BootDrive"=hex(1):43,00,3a,00,00,00,7a,00,00,00' \
           '"Shutdown"=dword:00000001' \
           '"ScanDisk"=hex:01,02' \
           '"Manual"="True"'
  close_boxes
  run_qva 60
  expect_eq "closing action" none "$(session_end)"
  grep -q '^dismissed' "$WORK/box.log" 2>/dev/null || fail "no reminder box"
  [ -d "$WORK/Startup/qva.lnk" ] || fail "a folder named like the shortcut was removed"
}

saved_list='C:\pagefile.sys 384 768\0D:\pagefile.sys 0 0'

case_xp_restores_paging_files() {
  fresh
  seed WinVer=5.01 PageFile=True "$startup_folder"
  save_list "$saved_list"
  w reg add "$SAVED" /v Other /d x /f >/dev/null
  run_qva
  expect_eq "machine list" "REG_MULTI_SZ $saved_list" "$(reg_value "$MACHINE" PagingFiles)"
  key_exists "$SAVED" && fail "the saved key is still there"
  expect_file_gone "$WORK/Startup/qva.lnk" "shortcut still there"
  expect_eq "closing action" restart "$(session_end)"
}

case_xp_without_pagefile_changes_nothing() {
  fresh
  seed WinVer=5.01 PageFile=False "$startup_folder"
  save_list "$saved_list"
  run_qva
  expect_eq "machine list" "REG_MULTI_SZ $MACHINE_LIST" "$(reg_value "$MACHINE" PagingFiles)"
  expect_eq "saved copy" "REG_MULTI_SZ $saved_list" "$(reg_value "$SAVED" PagingFiles)"
  expect_file_gone "$WORK/Startup/qva.lnk" "shortcut still there"
  expect_eq "closing action" restart "$(session_end)"
}

case_xp_without_saved_copy_keeps_machine_list() {
  fresh
  seed WinVer=5.01 PageFile=True "$startup_folder"
  run_qva
  expect_eq "machine list" "REG_MULTI_SZ $MACHINE_LIST" "$(reg_value "$MACHINE" PagingFiles)"
  expect_eq "closing action" restart "$(session_end)"
}

case_win98_maintenance() { nine_x_maintenance 4.1; }

# A tool may end with 259, which also reads "still running" to anyone who
# asks for its exit code: the run goes on to the next tool and to the end.
case_tools_ending_with_259() {
  fresh
  nine_x_tools WINDOWS
  seed WinVer=4.1 'WinDir=C:\e2e\WINDOWS' BootDrive=C: ScanDisk=True "$startup_folder"
  STANDIN_LOG='C:\e2e\tools.log' STANDIN_EXIT=259 run_qva 30
  expect_eq "tools, each ending with 259" \
"Scandskw.exe start
Scandskw.exe exit 259
Defrag.exe start
Defrag.exe exit 259" \
    "$(log_of tools.log | sed -E 's/^start .*(Scandskw|Defrag)[.]exe.*/\1.exe start/; s/^end .* exit /exit /' |
       awk '/ start$/ {tool = $1; print; next} /^exit/ {print tool " " $0}')"
  expect_eq "closing action" restart "$(session_end)"
}
case_win_me_maintenance() { nine_x_maintenance 4.9; }

nine_x_maintenance() {
  fresh
  # A Windows folder with a blank, and the program a blank would start.
  local windir='C:\e2e\My Windows'
  seed "WinVer=$1" "WinDir=$windir" BootDrive=C: PageFile=True ScanDisk=True "$startup_folder"
  nine_x_tools 'My Windows'
  stand_in standin_tool 'My.exe'
  STANDIN_LOG='C:\e2e\tools.log' STANDIN_MS=1500 run_qva
  local wininit short
  # Windows 98/ME read wininit.ini before long names work: the line names
  # the folder by the short name that the file system gives it.
  short=$(short_name 'C:\e2e' 'My Windows')
  [[ $short =~ ^[A-Z0-9_~]{1,8}$ ]] || fail "no 8.3 name for My Windows: '$short'"
  wininit=$(od -An -c "$WORK/My Windows/wininit.ini" 2>/dev/null | tr -s ' \n' ' ')
  expect_eq "wininit.ini" "$(printf '[Rename]\r\nNUL=C:\\e2e\\%s\\win386.swp\r\n' "$short" | od -An -c | tr -s ' \n' ' ')" "$wininit"
  expect_eq "System.ini [386Enh] Paging" on "$(ini_value "$WORK/My Windows/System.ini" 386Enh Paging)"
  # Windows 9x caches System.ini: the switch is written through before the
  # forced restart. Wine writes at once, so only its trace shows the flush
  # (which it answers with FALSE). The trace doubles each backslash.
  expect_eq "System.ini written, then flushed" \
'("386Enh","Paging","on","C:\\e2e\\My Windows\\System.ini")
(00000000,00000000,00000000,"C:\\e2e\\My Windows\\System.ini")' \
    "$(relay_calls WritePrivateProfileStringA | sed 's/ -> .*//')"
  expect_wake_mask
  expect_eq "tools, one after the other" \
"start hidden cmd \"C:\\e2e\\My Windows\\Scandskw.exe\"  /Noninteractive /Silent
end
start hidden cmd \"C:\\e2e\\My Windows\\Defrag.exe\" C: /Noprompt
end" \
"$(log_of tools.log | sed -E 's/^(start|end) [0-9]+ pid [0-9]+/\1/')"
  expect_eq "closing action" restart "$(session_end)"
}

# An empty WinDir (a failed read gives the same) names no Windows folder:
# no System.ini or wininit.ini appears in the root of the current drive,
# and the closing action still follows.
case_empty_windir_writes_no_ini_files() {
  fresh
  rm -f "$DRIVE"/[Ss][Yy][Ss][Tt][Ee][Mm].[Ii][Nn][Ii] "$DRIVE"/[Ww][Ii][Nn][Ii][Nn][Ii][Tt].[Ii][Nn][Ii]
  seed WinVer=4.1 WinDir= BootDrive=C: PageFile=True "$startup_folder"
  run_qva
  local stray
  stray=$(ls "$DRIVE" | grep -i -E '^(system|wininit)\.ini$')
  expect_eq "ini files in the drive's root" "" "$stray"
  expect_eq "closing action" restart "$(session_end)"
}

# Windows 98 and 2000 refuse the wake mask with QS_RAWINPUT (0x400), which
# Wine takes: every wait for a tool asks for 0xFF.
expect_wake_mask() {
  local masks
  masks=$(relay_calls MsgWaitForMultipleObjects | sed -E 's/.*,([0-9a-fA-F]+)\) -> .*/\1/' | sort -u)
  expect_eq "wake masks of the waits for the tools" 000000ff "$masks"
}

# The version and truth texts go through the system's own conversions.
case_version_texts_choose_branches() {
  local row
  for row in 4.10:98 5.00:2000 5.1:none; do
    run_version_job "${row%:*}" C
    expect_eq "WinVer ${row%:*} takes" "${row#*:}" "$branch"
  done
}

# The conversion's edges: halves to the even neighbour, the user's decimal
# separator, a number too large for it (which leaves no version at all).
case_version_conversions() {
  local row locale text
  local rows=(
    'C 4.10015 none'        # 41001.5 goes to 41002
    'C 5.00005 2000'        # 50000.5 goes to 50000; halves up would give 50001
    # 41000.5 goes to 41000 (98) in Windows's own conversion, which works
    # on the digits; Wine's goes through a binary fraction, 41000.50000000001,
    # and gives 41001.
    'C 4.10005 none'
    'de_DE.UTF-8 5,01 xp'   # the German decimal comma
    'C 5,01 none'           # a digit group: 501
    'C 99999999999999999999 none'
  )
  for row in "${rows[@]}"; do
    read -r locale text branch_expected <<< "$row"
    run_version_job "$text" "$locale"
    expect_eq "WinVer $text in locale $locale takes" "$branch_expected" "$branch"
  done
  # Wine takes its user locale from LC_ALL and writes it into the prefix;
  # the next program without it puts the prefix's own back.
  expect_eq "decimal separator after the German run" "REG_SZ ." \
    "$(reg_value 'HKCU\Control Panel\International' sDecimal)"
}

# run_version_job TEXT LOCALE: a run of a job whose WinVer is TEXT, under
# the user locale LOCALE, with the tools of every branch and a
# saved paging-file list in place; sets `branch` to the branch taken (98,
# 2000, xp or none). Whatever the branch, the shortcut goes and the
# closing action, by default a restart, follows.
run_version_job() {
  fresh
  nine_x_tools 'WINNT'
  console_tools
  seed "WinVer=$1" 'WinDir=C:\e2e\WINNT' BootDrive=C: PageFile=True "$startup_folder"
  save_list "$saved_list"
  # The restart at the end also ends the console stand-in.
  QVA_LOCALE=$2 STANDIN_LOG='C:\e2e\tools.log' MMC_DONE_MS=300 run_qva 60
  branch=none
  [ "$(reg_value "$MACHINE" PagingFiles)" = "REG_MULTI_SZ $saved_list" ] && branch=xp
  grep -q 'Defrag.exe' "$WORK/tools.log" 2>/dev/null && branch=98
  grep -q 'mmc.exe' "$WORK/tools.log" 2>/dev/null && branch=2000
  expect_file_gone "$WORK/Startup/qva.lnk" "WinVer $1: shortcut still there"
  expect_eq "WinVer $1: closing action" restart "$(session_end)"
}

# Restart's text decides between a restart and, when it is not true or does
# not convert, the shutdown that is also stored.
case_restart_texts() {
  local row text
  # Wine's conversion takes the word without blanks around it, so " true "
  # fails; a number is true when it is not zero; "yes" is no word it knows.
  for row in TRUE:restart ' true :shutdown' 0:shutdown 2.5:restart yes:shutdown; do
    text=${row%:*}
    fresh
    seed "Restart=$text" Shutdown=True "$startup_folder"
    run_qva
    expect_eq "Restart \"$text\": closing action" "${row##*:}" "$(session_end)"
    expect_file_gone "$WORK/Startup/qva.lnk" "Restart \"$text\": shortcut still there"
  done
}

case_scandisk_texts() {
  local text expected
  for text in 1:yes -1:yes yes:no; do
    expected=${text#*:} text=${text%:*}
    fresh
    nine_x_tools WINDOWS
    seed WinVer=4.1 'WinDir=C:\e2e\WINDOWS' BootDrive=C: "ScanDisk=$text" \
      Restart=False "$startup_folder"
    STANDIN_LOG='C:\e2e\tools.log' run_qva 60
    local ran=no
    grep -q 'Scandskw.exe' "$WORK/tools.log" 2>/dev/null && ran=yes
    expect_eq "ScanDisk \"$text\" runs the disk checker" "$expected" "$ran"
    grep -q 'Defrag.exe' "$WORK/tools.log" 2>/dev/null ||
      fail "ScanDisk \"$text\": the defragmenter did not run"
  done
}

# What the file held stays byte for byte; an unfinished last line is ended
# before the deletion line, which stands on a line of its own.
case_wininit_existing_lines_kept() {
  local before ending
  for ending in finished unfinished; do
    fresh
    nine_x_tools WINDOWS
    before=$'[Rename]\r\nC:\\NEW.DLL=C:\\TMP\\NEW.DLL\r\nNUL=C:\\OLD.TMP'
    [ "$ending" = finished ] && before+=$'\r\n'
    printf '%s' "$before" > "$WORK/WINDOWS/wininit.ini"
    seed WinVer=4.1 'WinDir=C:\e2e\WINDOWS' BootDrive=C: PageFile=True \
      Restart=False "$startup_folder"
    run_qva 60
    local expected=$before
    [ "$ending" = unfinished ] && expected+=$'\r\n'
    expected+=$'NUL=C:\\e2e\\WINDOWS\\win386.swp\r\n'
    expect_eq "wininit.ini, last line $ending" "$(printf '%s' "$expected" | od -An -c)" \
      "$(od -An -c < "$WORK/WINDOWS/wininit.ini")"
  done
}

case_hidden_wininit_counts_as_absent() {
  fresh
  nine_x_tools WINDOWS
  printf '[Rename]\r\n' > "$WORK/WINDOWS/wininit.ini"
  w attrib +h 'C:\e2e\WINDOWS\wininit.ini' >/dev/null || fail "attrib +h"
  seed WinVer=4.1 'WinDir=C:\e2e\WINDOWS' BootDrive=C: PageFile=True \
    Restart=False "$startup_folder"
  run_qva 60
  expect_eq "hidden wininit.ini" \
    "$(printf '[Rename]\r\n[Rename]\r\nNUL=C:\\e2e\\WINDOWS\\win386.swp\r\n' | od -An -c)" \
    "$(od -An -c < "$WORK/WINDOWS/wininit.ini")"
}

# Each shipped example job, staged as an administrator would stage it,
# takes its branch and does its work: a broken example fails here.
case_examples_stage_their_jobs() {
  local example tools
  local here_paths=('StartupFolder=C:\e2e\Startup')
  for example in win98 winme win2000 winxp reminder; do
    fresh
    nine_x_tools WINDOWS
    console_tools
    case $example in
      win2000) stage_example "$example.reg" 'WinDir=C:\e2e\WINNT' "${here_paths[@]}" ;;
      *) stage_example "$example.reg" 'WinDir=C:\e2e\WINDOWS' "${here_paths[@]}" ;;
    esac
    [ "$example" = reminder ] && close_boxes
    STANDIN_LOG='C:\e2e\tools.log' MMC_DONE_MS=300 run_qva 60
    tools=$(log_of tools.log | grep -oE 'cmd .*' | sed -E 's/^cmd //')
    expect_file_gone "$WORK/Startup/qva.lnk" "$example: shortcut still there"
    case $example in
      win98|winme)
        local expected='"C:\e2e\WINDOWS\Defrag.exe" C: /Noprompt'
        [ "$example" = win98 ] &&
          expected=$'"C:\\e2e\\WINDOWS\\Scandskw.exe"  /Noninteractive /Silent\n'"$expected"
        expect_eq "$example: tools" "$expected" "$tools"
        expect_eq "$example: System.ini [386Enh] Paging" on \
          "$(ini_value "$WORK/WINDOWS/System.ini" 386Enh Paging)"
        grep -q 'NUL=C:\\e2e\\WINDOWS\\win386.swp' "$WORK/WINDOWS/wininit.ini" 2>/dev/null ||
          fail "$example: no deletion line in wininit.ini"
        local ending=restart
        [ "$example" = winme ] && ending=shutdown
        expect_eq "$example: closing action" "$ending" "$(session_end)" ;;
      win2000)
        expect_eq "$example: console" \
          '"C:\e2e\WINNT\system32\mmc.exe" "C:\e2e\WINNT\system32\dfrg.msc" C:' "$tools"
        expect_eq "$example: machine list" 'REG_MULTI_SZ C:\pagefile.sys 384 768' \
          "$(reg_value "$MACHINE" PagingFiles)"
        key_exists "$SAVED" && fail "$example: the saved key is still there"
        expect_eq "$example: closing action" restart "$(session_end)" ;;
      winxp)
        expect_eq "$example: tools" "" "$tools"
        expect_eq "$example: machine list" \
          'REG_MULTI_SZ C:\pagefile.sys 768 1536\0D:\pagefile.sys 512 1024' \
          "$(reg_value "$MACHINE" PagingFiles)"
        key_exists "$SAVED" && fail "$example: the saved key is still there"
        expect_eq "$example: closing action" restart "$(session_end)" ;;
      reminder)
        expect_eq "$example: tools" "" "$tools"
        grep -q '^dismissed' "$WORK/box.log" 2>/dev/null || fail "$example: no reminder box"
        expect_eq "$example: closing action" none "$(session_end)" ;;
    esac
  done
}

case_win2000_defragments() {
  fresh
  win2000_tree PageFile=True
  save_list "$saved_list"
  STANDIN_LOG='C:\e2e\mmc.log' MMC_DONE_MS=1500 run_qva
  expect_eq "console" \
"start cmd \"C:\\e2e\\WINNT\\system32\\mmc.exe\" \"C:\\e2e\\WINNT\\system32\\dfrg.msc\" C:
window
key %A
key D
complete" \
"$(log_of mmc.log | sed -E 's/^(start|window|complete) [0-9]+( pid [0-9]+)?/\1/')"
  expect_eq "machine list" "REG_MULTI_SZ $saved_list" "$(reg_value "$MACHINE" PagingFiles)"
  key_exists "$SAVED" && fail "the saved key is still there"
  expect_eq "closing action" restart "$(session_end)"
}

case_win2000_types_nothing_into_other_windows() {
  fresh
  win2000_tree PageFile=False
  stand_in decoy_window decoy.exe
  ( DECOY_LOG='C:\e2e\decoy.log' DECOY_MS=60000 w 'C:\e2e\decoy.exe' & )
  for _ in $(seq 300); do grep -q ready "$WORK/decoy.log" 2>/dev/null && break; sleep 0.2; done
  grep -q '^decoy-ready' "$WORK/decoy.log" 2>/dev/null || fail "the decoy did not start"
  STANDIN_LOG='C:\e2e\mmc.log' MMC_MODE=nofocus MMC_EXIT_MS=4000 run_qva
  grep -q '^window' "$WORK/mmc.log" 2>/dev/null || fail "the console stand-in did not show its window"
  grep -q 'decoy-key' "$WORK/decoy.log" && fail "keystrokes reached the decoy: $(grep -c decoy-key "$WORK/decoy.log")"
  grep -q '^key' "$WORK/mmc.log" && fail "keystrokes reached a console that never held the focus"
  expect_eq "closing action" restart "$(session_end)"
}

case_win2000_console_ends_without_completion() {
  fresh
  win2000_tree Restart=False Shutdown=True
  STANDIN_LOG='C:\e2e\mmc.log' MMC_MODE=exit MMC_EXIT_MS=1500 run_qva 60
  grep -q '^exit' "$WORK/mmc.log" || fail "the console stand-in did not run"
  expect_eq "closing action" shutdown "$(session_end)"
}

# --- Hostile input, wininit.ini sections, the saved list's edges --------

# The short (8.3) name that Wine gives the entry NAME of the folder PARENT
# (a Windows path); empty when it has none.
short_name() {
  stand_in short_path short_path.exe
  w 'C:\e2e\short_path.exe' "$1\\$2" | tr -d '\r' | sed 's/.*\\//'
}

# A Windows folder too long for any file function: nothing of the 98
# branch can be done, and the run still ends with the forced restart.
case_long_windows_folder_still_restarts() {
  fresh
  local huge
  huge=$(head -c 100000 /dev/zero | tr '\0' 'w')
  seed WinVer=4.1 "WinDir=C:\\$huge" BootDrive=C: PageFile=True ScanDisk=True \
    Restart=True "$startup_folder"
  run_qva 60
  expect_eq "closing action" restart "$(session_end)"
  expect_file_gone "$WORK/Startup/qva.lnk" "shortcut still there"
  grep -q 'Defrag.exe\|Scandskw.exe' "$WORK/trace.log" && fail "a tool was launched"
  true
}

# The deletion line lands under [Rename]: a file whose last section is
# another one, or that has none, gets the header first; one whose last
# section is [Rename], in any case, only the line. The file's own bytes stay.
case_wininit_line_lands_under_rename() {
  local before appended
  local line=$'NUL=C:\\e2e\\WINDOWS\\win386.swp\r\n'
  for before in $'[Rename]\r\nNUL=C:\\OLD.TMP\r\n[CombineVxDs]\r\nA=B\r\n' '' \
                $'[CombineVxDs]\r\nA=B\r\n[rename]\r\nNUL=C:\\OLD.TMP\r\n'; do
    fresh
    nine_x_tools WINDOWS
    printf '%s' "$before" > "$WORK/WINDOWS/wininit.ini"
    seed WinVer=4.1 'WinDir=C:\e2e\WINDOWS' BootDrive=C: PageFile=True \
      Restart=False "$startup_folder"
    run_qva 60
    appended=$'[Rename]\r\n'"$line"
    case $before in *'[rename]'*) appended=$line ;; esac
    expect_eq "wininit.ini after $(printf '%q' "$before")" \
      "$(printf '%s' "$before$appended" | od -An -c)" \
      "$(od -An -c < "$WORK/WINDOWS/wininit.ini")"
  done
}

# xp_list KEY BYTES: a REG_MULTI_SZ PagingFiles in KEY from hex bytes, as
# reg add cannot write a list that starts with an empty string.
xp_list() {
  printf 'REGEDIT4\r\n\r\n[%s]\r\n"PagingFiles"=hex(7):%s\r\n' \
    "${1/HKCU/HKEY_CURRENT_USER}" "$2" > "$WORK/list.reg"
  w reg import 'C:\e2e\list.reg' >/dev/null || fail "seeding the saved list"
}

# Windows reads a REG_MULTI_SZ only up to its first empty string: a saved
# list starting with one changes nothing; an empty string later on is
# written back as it stood, and the copy goes.
case_xp_list_with_empty_strings() {
  fresh
  seed WinVer=5.01 PageFile=True "$startup_folder"
  # "", "C:\p.sys 8 8"
  xp_list "$SAVED" 00,43,3a,5c,70,2e,73,79,73,20,38,20,38,00,00
  run_qva
  expect_eq "machine list, first string empty" "REG_MULTI_SZ $MACHINE_LIST" \
    "$(reg_value "$MACHINE" PagingFiles)"
  key_exists "$SAVED" || fail "the saved copy starting with an empty string was deleted"
  expect_eq "closing action" restart "$(session_end)"

  fresh
  seed WinVer=5.01 PageFile=True "$startup_folder"
  # "C:\p.sys 8 8", "", "D:\q.sys 4 4"
  xp_list "$SAVED" 43,3a,5c,70,2e,73,79,73,20,38,20,38,00,00,44,3a,5c,71,2e,73,79,73,20,34,20,34,00,00
  run_qva
  expect_eq "machine list with an empty string inside" \
    'REG_MULTI_SZ C:\p.sys 8 8\0\0D:\q.sys 4 4' "$(reg_value "$MACHINE" PagingFiles)"
  key_exists "$SAVED" && fail "the saved copy with an empty string inside stayed"
  true
}

# A saved list whose last string lacks its NULs, as a hand-edited hex(7)
# may leave it (Wine's import adds one NUL, where it lacks both): every
# character comes back, the machine's list ends with both NULs, byte for
# byte, and the copy goes.
case_saved_list_without_closing_nuls() {
  fresh
  seed WinVer=5.01 PageFile=True "$startup_folder"
  # "C:\p.sys 8 8", "D:\q.sys 512 1024"
  local strings=43,3a,5c,70,2e,73,79,73,20,38,20,38,00,44,3a,5c,71,2e,73,79,73,20,35,31,32,20,31,30,32,34
  xp_list "$SAVED" "$strings"
  run_qva
  expect_eq "machine list, byte for byte" "$strings,00,00" "$(list_bytes "$MACHINE")"
  key_exists "$SAVED" && fail "the saved copy stayed"
  expect_eq "closing action" restart "$(session_end)"
}

# The saved copy goes with one RegDeleteKeyA, which refuses a key that has
# subkeys: the list is restored, and the copy stays.
case_saved_key_with_subkey_stays() {
  fresh
  seed WinVer=5.01 PageFile=True "$startup_folder"
  save_list "$saved_list"
  w reg add "$SAVED\\Sub" /v X /d x /f >/dev/null
  run_qva
  expect_eq "machine list" "REG_MULTI_SZ $saved_list" "$(reg_value "$MACHINE" PagingFiles)"
  expect_eq "saved copy" "REG_MULTI_SZ $saved_list" "$(reg_value "$SAVED" PagingFiles)"
  expect_eq "closing action" restart "$(session_end)"
}

# An example imported over an earlier job replaces it: nothing of the
# earlier settings or saved list is left to merge with it.
case_examples_replace_an_earlier_job() {
  fresh
  nine_x_tools WINDOWS
  seed WinVer=4.1 'WinDir=C:\e2e\WINDOWS' BootDrive=C: ScanDisk=True "$startup_folder"
  stage_example reminder.reg 'StartupFolder=C:\e2e\Startup'
  expect_eq "reminder: the earlier WinVer" absent "$(reg_value "$SETTINGS" WinVer)"
  close_boxes
  STANDIN_LOG='C:\e2e\tools.log' run_qva 60
  [ -e "$WORK/tools.log" ] && fail "reminder: the earlier job's tools ran"
  grep -q '^dismissed' "$WORK/box.log" 2>/dev/null || fail "reminder: no reminder box"

  fresh
  w reg add "$SAVED" /v Other /d x /f >/dev/null
  w reg add "$SAVED\\Sub" /v X /d x /f >/dev/null
  stage_example winxp.reg 'WinDir=C:\e2e\WINDOWS' 'StartupFolder=C:\e2e\Startup'
  expect_eq "winxp: the earlier saved value" absent "$(reg_value "$SAVED" Other)"
  run_qva
  key_exists "$SAVED" && fail "winxp: the saved key stayed (an earlier subkey was kept)"
  expect_eq "winxp: closing action" restart "$(session_end)"
}

case="${1:-}"
case "$case" in
  setup)
    echo "e2e: $(describe_flavour "$flavour") ($flavour_why)"
    make_prefix ;;
  teardown) ws -k; exit 0 ;;
  *)
    if ! declare -F "case_$case" >/dev/null; then
      echo "no such case: $case"; exit 2
    fi
    "case_$case"
    end_case
    if [ "$failures" -gt 0 ]; then echo "$case: $failures failed"; exit 1; fi
    echo "$case: passed"
    ;;
esac
