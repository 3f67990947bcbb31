#!/usr/bin/env bash
# End-to-end cases: the real qva.exe under Wine, in a throwaway 32-bit
# prefix with the null display driver. The settings store is seeded with
# Wine's own reg tool, the way the main application leaves it; afterwards
# the registry, the files, the stand-in tools' logs and Wine's trace of
# process creation tell what the program did.
#
#   e2e.sh setup         make the prefix (once per test run)
#   e2e.sh teardown      end its server
#   e2e.sh CASE          run one case; prints what failed, exits non-zero
set -u

: "${QVA_E2E_PREFIX:?QVA_E2E_PREFIX names the throwaway prefix}"
: "${QVA_WIN_BUILD:?QVA_WIN_BUILD names the folder holding qva.exe}"
export WINEPREFIX="$QVA_E2E_PREFIX" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

DRIVE="$WINEPREFIX/drive_c"
WORK="$DRIVE/e2e"                       # C:\e2e
ROOT='HKCU\Software\VB and VBA Program Settings\qv'
SETTINGS="$ROOT\\Settings"
SAVED="$ROOT\\XP"
MACHINE='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management'
MACHINE_LIST='C:\machine.sys 16 32'     # what the machine held before the run

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    fail "$1"
    printf '  expected: %q\n  actual:   %q\n' "$2" "$3"
  fi
}
expect_file_gone() { [ ! -e "$1" ] || fail "$2"; }

w() { wine "$@" 2>/dev/null; }

setup() {
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  wineboot -i >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
  w reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
  wineserver -w
  echo "prefix ready: $WINEPREFIX"
}

# A clean slate for one case: no process left from an earlier case, no
# settings, the machine's paging list as before, a fresh work folder.
fresh() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$WORK"
  mkdir -p "$WORK/Startup"
  cp "$QVA_WIN_BUILD/qva.exe" "$WORK/"
  : > "$WORK/Startup/qva.lnk"
  w reg delete "$ROOT" /f >/dev/null
  w reg add "$MACHINE" /v PagingFiles /t REG_MULTI_SZ /d "$MACHINE_LIST" /f >/dev/null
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

# Runs qva.exe and waits for the session's end (or, without one, for the
# program itself). Wine's process trace goes to trace.log.
run_qva() {
  local limit=${1:-120}
  ( cd "$WORK" && WINEDEBUG=-all,trace+process timeout "$limit" wine 'C:\e2e\qva.exe' \
      > "$WORK/qva.out" 2> "$WORK/trace.log" )
  qva_rc=$?
  [ "$qva_rc" = 124 ] && fail "qva.exe did not end within ${limit}s"
  # Whatever the session's end set going finishes before anything is read.
  timeout 60 wineserver -w 2>/dev/null
}

# restart, shutdown or none: what ExitWindowsEx asked Wine for.
session_end() {
  local line
  line=$(grep 'CreateProcessInternalW' "$WORK/trace.log" |
           grep -o 'cmdline L"[^"]*wineboot.exe[^"]*"' | grep -o 'wineboot.exe.*' | head -n 1)
  case "$line" in
    'wineboot.exe --kill"') echo restart ;;
    'wineboot.exe --kill --shutdown"') echo shutdown ;;
    '') echo none ;;
    *) echo "other: $line" ;;
  esac
}

reg_value() {  # key value: "TYPE DATA" as reg query prints it, or "absent"
  local out
  out=$(w reg query "$1" /v "$2" | tr -d '\r' | grep -E "^\s+$2\s" | sed -E "s/^\s+$2\s+//")
  [ -n "$out" ] && echo "$out" | sed -E 's/\s+/ /' || echo absent
}
key_exists() { w reg query "$1" >/dev/null 2>&1; }

stand_in() {  # copy a stand-in tool to a Windows path below C:\e2e
  mkdir -p "$(dirname "$WORK/$2")"
  cp "$QVA_WIN_BUILD/$1.exe" "$WORK/$2"
}
log_of() { tr -d '\r' < "$WORK/$1" 2>/dev/null; }

# --- Cases ---------------------------------------------------------------

case_empty_store_restarts() {
  fresh
  # Another program of the session, which the forced restart must end.
  stand_in standin_tool other.exe
  ( STANDIN_LOG='C:\e2e\other.log' STANDIN_MS=60000 w 'C:\e2e\other.exe' & )
  for _ in $(seq 50); do grep -q start "$WORK/other.log" 2>/dev/null && break; sleep 0.2; done
  run_qva
  expect_eq "closing action" restart "$(session_end)"
  grep -q '^end' "$WORK/other.log" && fail "the session's other program was not ended"
  pgrep -f 'other.exe' >/dev/null && fail "other.exe still runs"
  true
}

case_shutdown() {
  fresh
  seed Restart=False Shutdown=True "$startup_folder"
  run_qva
  expect_eq "closing action" shutdown "$(session_end)"
  expect_file_gone "$WORK/Startup/qva.lnk" "shortcut still there"
}

case_manual_reminder() {
  fresh
  seed Restart=False Manual=True "$startup_folder"
  stand_in box_closer box_closer.exe
  ( BOX_LOG='C:\e2e\box.log' w 'C:\e2e\box_closer.exe' & )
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
  expect_file_gone "$WORK/Startup/qva.lnk" "shortcut still there"
}

case_no_branch_for_other_versions() {
  local version
  for version in 4 5.02; do
    fresh
    seed "WinVer=$version" 'WinDir=C:\e2e\WINDOWS' BootDrive=C: PageFile=True \
      ScanDisk=True Restart=False "$startup_folder"
    w reg add "$SAVED" /v PagingFiles /t REG_MULTI_SZ /d 'C:\pagefile.sys 8 8' /f >/dev/null
    stand_in standin_tool 'WINDOWS/Scandskw.exe'
    stand_in standin_tool 'WINDOWS/Defrag.exe'
    STANDIN_LOG='C:\e2e\tools.log' run_qva 60
    [ -e "$WORK/tools.log" ] && fail "WinVer $version ran a tool"
    [ -e "$WORK/WINDOWS/System.ini" ] && fail "WinVer $version wrote System.ini"
    expect_eq "WinVer $version machine list" "REG_MULTI_SZ $MACHINE_LIST" "$(reg_value "$MACHINE" PagingFiles)"
    key_exists "$SAVED" || fail "WinVer $version deleted the saved copy"
    expect_file_gone "$WORK/Startup/qva.lnk" "WinVer $version: shortcut still there"
    expect_eq "WinVer $version closing action" none "$(session_end)"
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
  stand_in box_closer box_closer.exe
  ( BOX_LOG='C:\e2e\box.log' w 'C:\e2e\box_closer.exe' & )
  run_qva 60
  [ "$qva_rc" = 0 ] || fail "qva.exe ended with $qva_rc"
  expect_eq "closing action" none "$(session_end)"
  grep -q '^dismissed' "$WORK/box.log" 2>/dev/null || fail "no reminder box"
  [ -d "$WORK/Startup/qva.lnk" ] || fail "a folder named like the shortcut was removed"
}

saved_list='C:\pagefile.sys 384 768\0D:\pagefile.sys 0 0'
saved_list_shown='C:\pagefile.sys 384 768\0D:\pagefile.sys 0 0'

case_xp_restores_paging_files() {
  fresh
  seed WinVer=5.01 PageFile=True "$startup_folder"
  w reg add "$SAVED" /v PagingFiles /t REG_MULTI_SZ /d "$saved_list" /f >/dev/null
  w reg add "$SAVED" /v Other /d x /f >/dev/null
  run_qva
  expect_eq "machine list" "REG_MULTI_SZ $saved_list_shown" "$(reg_value "$MACHINE" PagingFiles)"
  key_exists "$SAVED" && fail "the saved key is still there"
  expect_file_gone "$WORK/Startup/qva.lnk" "shortcut still there"
  expect_eq "closing action" restart "$(session_end)"
}

case_xp_without_pagefile_changes_nothing() {
  fresh
  seed WinVer=5.01 PageFile=False "$startup_folder"
  w reg add "$SAVED" /v PagingFiles /t REG_MULTI_SZ /d "$saved_list" /f >/dev/null
  run_qva
  expect_eq "machine list" "REG_MULTI_SZ $MACHINE_LIST" "$(reg_value "$MACHINE" PagingFiles)"
  expect_eq "saved copy" "REG_MULTI_SZ $saved_list_shown" "$(reg_value "$SAVED" PagingFiles)"
}

case_xp_without_saved_copy_keeps_machine_list() {
  fresh
  seed WinVer=5.01 PageFile=True "$startup_folder"
  run_qva
  expect_eq "machine list" "REG_MULTI_SZ $MACHINE_LIST" "$(reg_value "$MACHINE" PagingFiles)"
  expect_eq "closing action" restart "$(session_end)"
}

case_win98_maintenance() {
  fresh
  # A Windows folder with a blank, and the program a blank would start.
  local windir='C:\e2e\My Windows'
  seed WinVer=4.1 "WinDir=$windir" BootDrive=C: PageFile=True ScanDisk=True "$startup_folder"
  stand_in standin_tool 'My Windows/Scandskw.exe'
  stand_in standin_tool 'My Windows/Defrag.exe'
  stand_in standin_tool 'My.exe'
  STANDIN_LOG='C:\e2e\tools.log' STANDIN_MS=1500 run_qva
  local wininit
  wininit=$(od -An -c "$WORK/My Windows/wininit.ini" 2>/dev/null | tr -s ' \n' ' ')
  expect_eq "wininit.ini" "$(printf '[Rename]\r\nNUL=C:\\e2e\\My Windows\\win386.swp\r\n' | od -An -c | tr -s ' \n' ' ')" "$wininit"
  grep -qi '^\[386Enh\]' "$WORK/My Windows/System.ini" 2>/dev/null || fail "System.ini has no [386Enh]"
  grep -qi '^Paging=on' "$WORK/My Windows/System.ini" 2>/dev/null || fail "System.ini has no Paging=on"
  expect_eq "tools, one after the other" \
"start hidden cmd \"C:\\e2e\\My Windows\\Scandskw.exe\"  /Noninteractive /Silent
end
start hidden cmd \"C:\\e2e\\My Windows\\Defrag.exe\" C: /Noprompt
end" \
"$(log_of tools.log | sed -E 's/^(start|end) [0-9]+ pid [0-9]+/\1/')"
  expect_eq "closing action" restart "$(session_end)"
}

win2000_tree() {
  stand_in mmc_standin 'WINNT/system32/mmc.exe'
  : > "$WORK/WINNT/system32/dfrg.msc"
  seed WinVer=5 'WinDir=C:\e2e\WINNT' 'BootDrive=C:\' "$@" "$startup_folder"
}

case_win2000_defragments() {
  fresh
  win2000_tree PageFile=True
  w reg add "$SAVED" /v PagingFiles /t REG_MULTI_SZ /d "$saved_list" /f >/dev/null
  STANDIN_LOG='C:\e2e\mmc.log' MMC_DONE_MS=1500 run_qva
  expect_eq "console" \
"start cmd \"C:\\e2e\\WINNT\\system32\\mmc.exe\" \"C:\\e2e\\WINNT\\system32\\dfrg.msc\" C:
window
key %A
key D
complete" \
"$(log_of mmc.log | sed -E 's/^(start|window|complete) [0-9]+( pid [0-9]+)?/\1/')"
  expect_eq "machine list" "REG_MULTI_SZ $saved_list_shown" "$(reg_value "$MACHINE" PagingFiles)"
  key_exists "$SAVED" && fail "the saved key is still there"
  expect_eq "closing action" restart "$(session_end)"
}

case_win2000_types_nothing_into_other_windows() {
  fresh
  win2000_tree PageFile=False
  stand_in decoy_window decoy.exe
  ( DECOY_LOG='C:\e2e\decoy.log' DECOY_MS=60000 w 'C:\e2e\decoy.exe' & )
  for _ in $(seq 50); do grep -q ready "$WORK/decoy.log" 2>/dev/null && break; sleep 0.2; done
  STANDIN_LOG='C:\e2e\mmc.log' MMC_MODE=nofocus MMC_EXIT_MS=4000 run_qva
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

case="${1:-}"
case "$case" in
  setup) setup ;;
  teardown) wineserver -k 2>/dev/null; exit 0 ;;
  *)
    if ! declare -F "case_$case" >/dev/null; then
      echo "no such case: $case"; exit 2
    fi
    "case_$case"
    wineserver -k 2>/dev/null
    if [ "$failures" -gt 0 ]; then echo "$case: $failures failed"; exit 1; fi
    echo "$case: passed"
    ;;
esac
