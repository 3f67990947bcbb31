# shellcheck shell=bash
# The life of a job as Windows lives it. qvstage.exe stages it on the
# prefix from the prefix's own facts: the Windows folder C:\windows, the
# user's own Startup folder as the shell names it, and the version that the
# running Windows reports to qvstage.exe (set for that program alone). Then
# wineboot is the log-on after the restart: it carries out wininit.ini and
# the pending renames, runs the Run keys and starts every item of the
# user's Startup folder through the shell, so qva.exe starts from the real
# qva.lnk. The restart that qva.exe asks for is Wine's `wineboot --kill`,
# which ends the session's programs and then does all of that again: it is
# the next start. A second wineboot is one more log-on, which must start
# nothing. e2e.sh sources this file; the helpers come from wine_lib.sh.

life_windows="$DRIVE/windows"

# What a life case puts into the prefix's own folders, and what qva.exe
# leaves there, so that no case sees another's.
life_clean() {
  rm -f "$life_windows"/{Scandskw.exe,Defrag.exe,win386.swp,wininit.ini,wininit.bak} \
        "$life_windows"/system32/{mmc.exe,dfrg.msc}
  find "$DRIVE/users" -ipath '*/start menu/programs/startup/qva.lnk' -delete 2>/dev/null
}

# life_stage VERSION OPTION...: a clean slate with the shell's own Startup
# folder (not the harness's stand-in), qvstage.exe beside qva.exe, Windows
# VERSION (win98, win2k, winxp) as qvstage.exe sees it, and the job staged
# with the options. Sets life_link, the shortcut's Unix path.
life_stage() {
  local version=$1
  shift
  fresh
  rm -f "$WORK/Startup/qva.lnk"
  life_clean
  shells_own_startup_folder
  cp "$QVA_WIN_BUILD/qvstage.exe" "$WORK/"
  seed_value 'HKCU\Software\Wine\AppDefaults\qvstage.exe' Version "$version"
  local rc=0
  run_wine 'C:\e2e\qvstage.exe' stage "$@" > "$WORK/stage.out" || rc=$?
  verify_seed "qvstage.exe stage"
  [ "$rc" = 0 ] || fail "qvstage.exe stage $* ended with $rc: $(cat "$WORK/stage.out")"
  life_link=$(find "$DRIVE/users" -ipath '*/start menu/programs/startup/qva.lnk' | head -n 1)
  [ -n "$life_link" ] || fail "qvstage.exe made no qva.lnk in the user's Startup folder"
  # A real shell link: its header, then the target's path inside.
  [ "$(head -c 4 "$life_link" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 4c000000 ] ||
    fail "qva.lnk is no shell link"
  grep -qa 'qva.exe' "$life_link" 2>/dev/null || fail "qva.lnk does not name qva.exe"
}

# shells_own_startup_folder: Wine's own Startup folder for the user, in
# place of fresh's C:\e2e\Shell: named in neither key, the shell takes its
# default and writes it into both.
shells_own_startup_folder() {
  seed_value "$USER_SHELL_FOLDERS" Startup -
  seed_value "$SHELL_FOLDERS" Startup -
}

# Waits, at most 3 minutes, until no Windows program whose command line
# matches PATTERN runs; returns non-zero when one still does (logon says
# so once the seed is looked at).
wait_gone() {
  local tenths=1800
  while [ -n "$(lane_processes "$1")" ] && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  [ "$tenths" -gt 0 ]
}

# logon N: wineboot as the log-on, with Wine's trace of process creation in
# logonN.log and the stand-ins' log in tools.log; waits until what it set
# going (qva.exe and the restart's wineboot --kill) has ended.
logon() {
  local t0 rc=0 gone=yes set_going='qva[.]exe|wineboot[.]exe|mmc[.]exe|scandskw[.]exe|defrag[.]exe'
  starting wineboot
  lane_programs_now
  event "start log-on $1 (wineboot)"
  t0=${EPOCHREALTIME/./}
  ( cd "$WORK" && env STANDIN_LOG='C:\e2e\tools.log' MMC_DONE_MS=1500 \
      WINEDEBUG=-all,err+all,trace+process timeout 300 "${wine_loader[@]}" wineboot \
      > "$WORK/logon$1.out" 2> "$WORK/logon$1.log" ) || rc=$?
  wait_gone "$set_going" || gone=
  keep_evidence logon.txt < "$WORK/logon$1.log"
  wine_failed_a_start "log-on $1" "$WORK/logon$1.log"
  note_start "log-on" "$t0"
  event "end log-on $1"
  # Nothing said of the log-on before the store is known to have held the
  # seed.
  verify_seed "log-on $1"
  [ "$rc" = 0 ] || fail "log-on $1: wineboot ended with $rc"
  [ -n "$gone" ] || fail "still running after 3 minutes: $set_going"
}

# runs_in N: how many times log-on N (and what it set going) started
# qva.exe; restarts_in N: how many restarts qva.exe asked for there.
runs_in() { grep -c 'CreateProcessInternalW.*qva[.]exe' "$WORK/logon$1.log"; }
restarts_in() { grep -c 'CreateProcessInternalW.*wineboot[.]exe --kill' "$WORK/logon$1.log"; }

# The two log-ons of a job that finishes: qva.exe once, at the first; a
# restart asked for; the shortcut gone; nothing at the second, and the
# record still the first run's.
life_two_logons() {
  logon 1
  local started
  started=$(reg_value "$ROOT\\LastRun" Started)
  logon 2
  expect_eq "runs of qva.exe at the first log-on, at the next start" "1 0" "$(runs_in 1) $(runs_in 2)"
  expect_eq "restarts asked for" "1 0" "$(restarts_in 1) $(restarts_in 2)"
  [ -e "$life_link" ] && fail "qva.lnk is still in the user's Startup folder"
  expect_eq "record: Started, after the next start as after the log-on" "$started" \
    "$(reg_value "$ROOT\\LastRun" Started)"
  expect_eq "record: Closing" "Closing=restart" "$(record_of | grep '^Closing=')"
}

# Windows 98: paging back on, the old swap file deleted at the next start,
# the disk checker and the defragmenter in the Windows folder, a restart.
case_life_of_a_98_job() {
  life_stage win98 /scandisk /paging /restart /report
  expect_eq "staged WinVer, WinDir, BootDrive" "REG_SZ 4.1|REG_SZ C:\\windows|REG_SZ C:" \
    "$(reg_value "$SETTINGS" WinVer)|$(reg_value "$SETTINGS" WinDir)|$(reg_value "$SETTINGS" BootDrive)"
  stand_in standin_tool ../windows/Scandskw.exe
  stand_in standin_tool ../windows/Defrag.exe
  echo swap > "$life_windows/win386.swp"
  life_two_logons
  expect_eq "the tools, once each" "Scandskw.exe
Defrag.exe" "$(log_of tools.log | sed -nE 's/^start .*\\(Scandskw|Defrag)[.]exe.*/\1.exe/p')"
  [ -e "$life_windows/win386.swp" ] && fail "the old swap file is still there after the next start"
  [ -e "$life_windows/wininit.ini" ] && fail "wininit.ini is still there after the next start"
  grep -qai '^NUL=C:\\windows\\win386.swp' "$life_windows/wininit.bak" 2>/dev/null ||
    fail "wininit.ini did not become wininit.bak with the swap file's line: $(cat "$life_windows/wininit.bak" 2>&1)"
  expect_eq "System.ini [386Enh] Paging" on "$(ini_value "$life_windows/system.ini" 386Enh Paging)"
  expect_eq "record: Branch, Paging, ScanDisk, Defrag" \
"Branch=98
Defrag=ended with 0
Paging=System.ini written, wininit.ini written
ScanDisk=ended with 0" "$(record_of | grep -E '^(Branch|Paging|ScanDisk|Defrag)=')"
  life_clean
}

# Windows 2000: the machine's list kept by qvstage.exe comes back after
# paging was switched off, and the defragmenter's console runs to its end.
case_life_of_a_2000_job() {
  life_stage win2k /paging /restart /report
  expect_eq "staged WinVer" "REG_SZ 5" "$(reg_value "$SETTINGS" WinVer)"
  expect_eq "the machine's list, kept" "REG_MULTI_SZ $MACHINE_LIST" "$(reg_value "$SAVED" PagingFiles)"
  # What the main application does after staging: paging off.
  seed_list "$MACHINE" 'C:\off.sys 0 0'
  stand_in mmc_standin ../windows/system32/mmc.exe
  : > "$life_windows/system32/dfrg.msc"
  life_two_logons
  expect_eq "the machine's list, as staged" "REG_MULTI_SZ $MACHINE_LIST" "$(reg_value "$MACHINE" PagingFiles)"
  key_exists "$SAVED" && fail "the saved copy is still there"
  expect_eq "the console, once, to completion" "1 1" \
    "$(log_of tools.log | grep -c '^window') $(log_of tools.log | grep -c '^complete')"
  expect_eq "record: Branch, Console, Keys, PagingList" \
"Branch=2000
Console=completion shown
Keys=typed
PagingList=restored, copy deleted" "$(record_of | grep -E '^(Branch|Console|Keys|PagingList)=')"
  life_clean
}

# Windows XP: only the list comes back.
case_life_of_an_xp_job() {
  life_stage winxp /paging /restart /report
  expect_eq "staged WinVer" "REG_SZ 5.01" "$(reg_value "$SETTINGS" WinVer)"
  seed_list "$MACHINE" 'C:\off.sys 0 0'
  life_two_logons
  expect_eq "the machine's list, as staged" "REG_MULTI_SZ $MACHINE_LIST" "$(reg_value "$MACHINE" PagingFiles)"
  key_exists "$SAVED" && fail "the saved copy is still there"
  expect_eq "record: Branch, PagingList" "Branch=XP
PagingList=restored, copy deleted" "$(record_of | grep -E '^(Branch|PagingList)=')"
  life_clean
}

# The guard: a real shortcut that cannot be deleted (held open by a program
# that does not share its deletion). The first log-on's run holds the
# restart back and reminds the user, and so does the second's, which the
# shortcut starts again: the session is never ended in a loop.
case_life_guard_undeletable_shortcut() {
  life_stage winxp /restart /report
  hold_open "$(reg_value "$SETTINGS" StartupFolder | sed 's/^REG_SZ //')"'\qva.lnk'
  local n
  for n in 1 2; do
    rm -f "$WORK/box.log"
    # The box waits for its user: the log-on's run ends only once it is
    # closed, however long the emulated start takes.
    BOX_WAIT_MS=240000 close_boxes
    logon "$n"
    expect_eq "log-on $n: the reminder shown and closed" "box caption=Quarvel|dismissed" \
      "$(log_of box.log | grep -E '^(box|dismissed)' | paste -sd '|')"
    expect_eq "record after log-on $n: Shortcut, Closing" \
"Closing=reminder: restart held back, shortcut stays
Shortcut=stays" "$(record_of | grep -E '^(Shortcut|Closing)=')"
  done
  expect_eq "runs of qva.exe at the first and second log-on" "1 1" "$(runs_in 1) $(runs_in 2)"
  expect_eq "restarts asked for" "0 0" "$(restarts_in 1) $(restarts_in 2)"
  [ -e "$life_link" ] || fail "the held shortcut is gone"
  end_programs
  life_clean
}

# hold_open PATH: the file at the Windows PATH held open by a program that
# does not share its deletion, as an antivirus scan holds one (file rights
# cannot stop root); it stays so until the case's programs are ended.
hold_open() {
  stand_in file_holder holder.exe
  rm -f "$WORK/holder.log"
  # It holds the shortcut until the case ends it: through two log-ons of
  # up to 5 minutes each.
  wine_limit=660 HOLDER_LOG='C:\e2e\holder.log' in_background 'C:\e2e\holder.exe' "$1"
  for _ in $(seq 600); do grep -q held "$WORK/holder.log" 2>/dev/null && break; sleep 0.2; done
  expect_eq "the shortcut held open" held "$(log_of holder.log)"
  outlasting='\\holder[.]exe'
}

# What qvstage.exe must keep, under Wine: a job whose shortcut is held open
# stays whole through remove, which says why and ends with 4; so does the
# copy in qv\XP beside a qv\Settings whose deletion Windows refuses; a copy in
# qv\XP that cannot be read as a list (REG_EXPAND_SZ), or holds one the
# machine does not, survives stage and remove alike.
case_stage_keeps_what_it_must() {
  life_stage winxp /restart /report
  local stored before
  stored=$(reg_value "$SETTINGS" StartupFolder | sed 's/^REG_SZ //')
  before=$(qv_tree)
  hold_open "$stored"'\qva.lnk'
  stage_says 4 "$stored\qva.lnk stays" 'C:\e2e\qvstage.exe' remove
  expect_eq "the job after a refused remove" "$before" "$(qv_tree)"
  [ -e "$life_link" ] || fail "the held shortcut is gone"
  end_programs
  # A qv\Settings with a subkey, which Windows refuses to delete: remove
  # deletes the shortcut, keeps the copy beside the settings and says so.
  stage_says 0 'Staged a job' 'C:\e2e\qvstage.exe' stage /paging /restart
  run_wine reg add "$SETTINGS\Kept" /f >/dev/null || harness_failure "a subkey under qv\Settings"
  before=$(reg_value "$SAVED" PagingFiles)
  stage_says 4 'Windows refused to remove qv\Settings (error 5): the job'"'"'s settings stay there, and qv\XP stays as it is beside them.' \
    'C:\e2e\qvstage.exe' remove
  [ -e "$life_link" ] && fail "qva.lnk is still there after a remove refused at qv\Settings"
  key_exists "$SETTINGS" || fail "qv\Settings is gone after its deletion was refused"
  expect_eq "the copy after a refused qv\Settings" "$before" "$(reg_value "$SAVED" PagingFiles)"
  run_wine reg delete "$SETTINGS\Kept" /f >/dev/null || harness_failure "deleting the subkey"
  stage_says 0 'No job is staged now' 'C:\e2e\qvstage.exe' remove
  [ -e "$life_link" ] && fail "qva.lnk is still there after remove"
  key_exists "$SETTINGS" && fail "qv\Settings is still there after remove"

  local copy type list says
  for copy in 'REG_EXPAND_SZ|%SystemDrive%\pagefile.sys 64 128|is a REG_EXPAND_SZ' \
              'REG_MULTI_SZ|E:\only.sys 64 128|holds a list that the machine does not'; do
    IFS='|' read -r type list says <<<"$copy"
    run_wine reg add "$SAVED" /v PagingFiles /t "$type" /d "$list" /f >/dev/null || fail "saving a $type copy"
    before=$(reg_value "$SAVED" PagingFiles)
    stage_says 2 "$says" 'C:\e2e\qvstage.exe' stage /paging /restart
    expect_eq "a $type copy after stage" "$before" "$(reg_value "$SAVED" PagingFiles)"
    stage_says 0 "Kept qv\XP: qv\XP's PagingFiles $says" 'C:\e2e\qvstage.exe' remove
    expect_eq "a $type copy after remove" "$before" "$(reg_value "$SAVED" PagingFiles)"
  done
  life_clean
}

# stage_says CODE TEXT PROGRAM ARG...: PROGRAM (a Windows path) ends with
# CODE and writes TEXT to one of its streams.
stage_says() {
  local code=$1 text=$2 program=$3 out rc
  shift 3
  starting "$program"
  out=$(cd "$WORK" && bounded "$program" "$@" 2>&1)
  rc=$?
  verify_seed "qvstage.exe $*"
  out=$(tr -d '\r' <<<"$out")
  expect_eq "qvstage $*: exit code" "$code" "$rc"
  grep -qF "$text" <<<"$out" || fail "qvstage $* does not say '$text': $out"
}

# qvstage.exe at a path of 259 characters, the longest Windows takes, is
# told where it is, and stages the job from there.
case_stage_from_a_folder_at_the_limit() {
  local a b
  fresh
  rm -f "$WORK/Startup/qva.lnk"
  life_clean
  shells_own_startup_folder
  seed_value 'HKCU\Software\Wine\AppDefaults\qvstage.exe' Version winxp
  a=$(printf 'a%.0s' $(seq 200)) b=$(printf 'b%.0s' $(seq 39))
  # C:\e2e\, the two folders and \qvstage.exe: 259 characters.
  mkdir -p "$WORK/$a/$b"
  cp "$QVA_WIN_BUILD/qvstage.exe" "$QVA_WIN_BUILD/qva.exe" "$WORK/$a/$b/"
  stage_says 0 "starts C:\\e2e\\$a\\$b\\qva.exe" "C:\\e2e\\$a\\$b\\qvstage.exe" stage /restart
  [ -n "$(find "$DRIVE/users" -ipath '*/start menu/programs/startup/qva.lnk')" ] ||
    fail "qvstage.exe at 259 characters made no qva.lnk"
  life_clean
}

# Bad input to qvstage.exe, and a machine that cannot take the job, change
# nothing (an earlier job's settings stay) and say why.
case_stage_refuses_bad_input() {
  fresh
  rm -f "$WORK/Startup/qva.lnk"
  life_clean
  cp "$QVA_WIN_BUILD/qvstage.exe" "$WORK/"
  mkdir -p "$WORK/lone"
  cp "$QVA_WIN_BUILD/qvstage.exe" "$WORK/lone/"
  seed WinVer=5.01 'WinDir=C:\earlier' Restart=True
  flush_seed
  local before
  before=$(qv_tree)
  seed_value 'HKCU\Software\Wine\AppDefaults\qvstage.exe' Version winxp
  stage_says 1 'Unknown option /reboot' 'C:\e2e\qvstage.exe' stage /restart /reboot
  stage_says 2 'qva.exe is not beside qvstage.exe' 'C:\e2e\lone\qvstage.exe' stage /restart
  # Wine's own version, a Windows newer than XP.
  seed_value 'HKCU\Software\Wine\AppDefaults\qvstage.exe' Version -
  stage_says 2 'which qva does not serve' 'C:\e2e\qvstage.exe' stage /restart
  expect_eq "the store after the refusals" "$before" "$(qv_tree)"
  [ -n "$(find "$DRIVE/users" -ipath '*/start menu/programs/startup/qva.lnk')" ] &&
    fail "a refused staging left a qva.lnk"
}

# A Japanese user (code page 932) whose Startup folder ends in ソ, whose
# second byte (83 5C) is a backslash's: qvstage.exe stages the job in that
# folder, whole, and qva.exe deletes the shortcut there and restarts, so
# that the job runs once. Wine reads the programs' ANSI text in the Unix
# locale's code page, which needs ja_JP.UTF-8 installed (scripts/deps.sh).
case_a_japanese_users_startup_folder() {
  local folder='C:\e2e\Startソ' locale=ja_JP.UTF-8 rc=0
  fresh
  rm -f "$WORK/Startup/qva.lnk"
  mkdir -p "$WORK/Startソ"
  cp "$QVA_WIN_BUILD/qvstage.exe" "$WORK/"
  seed_value 'HKCU\Software\Wine\AppDefaults\qvstage.exe' Version winxp
  flush_seed
  # Text beyond ASCII goes in through reg's command line, which Wine reads
  # as UTF-8 whatever the code page, not through the seed's ANSI file.
  local key
  for key in "$USER_SHELL_FOLDERS" "$SHELL_FOLDERS"; do
    run_wine reg add "$key" /v Startup /d "$folder" /f >/dev/null ||
      harness_failure "naming the Startup folder $folder in $key"
  done
  LC_ALL=$locale run_wine 'C:\e2e\qvstage.exe' stage /restart /report > "$WORK/stage.out" || rc=$?
  verify_seed "qvstage.exe stage"
  expect_eq "qvstage stage: exit code" 0 "$rc"
  expect_eq "StartupFolder as staged" "REG_SZ $folder" "$(reg_value "$SETTINGS" StartupFolder)"
  [ -e "$WORK/Startソ/qva.lnk" ] || fail "qvstage.exe made no qva.lnk in $folder: $(tr -d '\r' < "$WORK/stage.out")"
  QVA_LOCALE=$locale run_qva
  [ -e "$WORK/Startソ/qva.lnk" ] && fail "the shortcut in $folder is still there"
  expect_eq "closing action" restart "$(session_end)"
  expect_eq "record: Shortcut" "Shortcut=deleted from StartupFolder" \
    "$(record_of | grep '^Shortcut=')"
}

# The Shell Folders cache is the shell's copy of its folders for old
# programs: where it is gone, or names a folder of long ago, neither program
# may miss the shortcut in the folder the shell names and starts. Under Wine
# the shell answers from User Shell Folders (C:\e2e\Shell here, as fresh
# names it) and writes its answer into the cache whenever a program asks, so
# the cache is set again right before each program runs. A job stored with
# another folder (C:\e2e\Other, empty) and qva.lnk in the shell's folder:
# qva.exe deletes it there and restarts; qvstage.exe's remove of the same
# job deletes it there too; and a job qvstage.exe stages in the same state
# goes into the shell's folder, where qva.exe then finds it. Beside them, a
# qva.lnk where the cache points is no one's, and each program leaves it.
# cache_beside_the_shells_folder CACHE: CACHE the cache's Startup value,
# "-" for none.
cache_beside_the_shells_folder() {
  local cache=$1 what="the cache's Startup deleted"
  [ "$cache" = - ] || what="the cache naming $cache"
  local where
  for where in qva remove stage; do
    fresh
    rm -f "$WORK/Startup/qva.lnk"
    mkdir -p "$WORK/Shell" "$WORK/Other" "$WORK/Stale"
    : > "$WORK/Stale/qva.lnk"
    cp "$QVA_WIN_BUILD/qvstage.exe" "$WORK/"
    seed_value 'HKCU\Software\Wine\AppDefaults\qvstage.exe' Version winxp
    if [ "$where" = stage ]; then
      seed_value "$SHELL_FOLDERS" Startup "$cache"
      stage_says 0 'Shortcut: C:\e2e\Shell\qva.lnk' 'C:\e2e\qvstage.exe' stage /restart /report
      expect_eq "$what: StartupFolder as staged" 'REG_SZ C:\e2e\Shell' "$(reg_value "$SETTINGS" StartupFolder)"
      [ -e "$WORK/Shell/qva.lnk" ] || fail "$what: qvstage.exe made no qva.lnk in the shell's folder"
    else
      : > "$WORK/Shell/qva.lnk"
      seed WinVer=5.01 Restart=True Report=True 'StartupFolder=C:\e2e\Other'
    fi
    seed_value "$SHELL_FOLDERS" Startup "$cache"
    if [ "$where" = remove ]; then
      stage_says 0 'Deleted the shortcut C:\e2e\Shell\qva.lnk.' 'C:\e2e\qvstage.exe' remove
      key_exists "$SETTINGS" && fail "$what: qv\Settings is still there after remove"
    else
      run_qva
      expect_eq "$what, $where: closing action" restart "$(session_end)"
      local from="the shell's Startup folder"
      [ "$where" = stage ] && from=StartupFolder
      expect_eq "$what, $where: record" "Shortcut=deleted from $from" "$(record_of | grep '^Shortcut=')"
    fi
    expect_file_gone "$WORK/Shell/qva.lnk" "$what, $where: the shortcut in the shell's folder is still there"
    [ -e "$WORK/Stale/qva.lnk" ] || fail "$what, $where: the qva.lnk where the cache points is gone"
  done
}
case_shell_folders_cache_deleted() { cache_beside_the_shells_folder -; }
case_shell_folders_cache_names_another_folder() { cache_beside_the_shells_folder 'C:\e2e\Stale'; }
