# shellcheck shell=bash
# End-to-end cases of what every job shares: the closing action (restart,
# shutdown or the reminder box, and the shutdown privilege it asks for),
# the settings with the texts and conversions that read them, the branch
# each version takes, the shipped examples, the startup shortcut, and bad
# input. e2e.sh sources this file; the shared helpers come from wine_lib.sh.

case_empty_store_restarts() {
  fresh
  # Another program of the session, which the forced restart must end.
  stand_in standin_tool other.exe
  STANDIN_LOG='C:\e2e\other.log' STANDIN_MS=60000 in_background 'C:\e2e\other.exe'
  # Up to 2 minutes: the first program of a case after the prefix's setup
  # also waits for Wine's own start-up, which under the emulation on a
  # loaded host was seen to take more than one.
  for _ in $(seq 600); do grep -q start "$WORK/other.log" 2>/dev/null && break; sleep 0.2; done
  grep -q '^start' "$WORK/other.log" 2>/dev/null || fail "the session's other program did not start"
  run_qva
  expect_eq "closing action" restart "$(session_end)"
  expect_shutdown_privilege
  # No Report setting: no record, nor anything else new, in the store.
  expect_eq "keys of qv" "" "$(qv_tree)"
  grep -q '^end' "$WORK/other.log" && fail "the session's other program was not ended"
  [ -n "$(lane_processes 'other[.]exe')" ] && fail "other.exe still runs"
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
    "$(relay_calls AdjustTokenPrivileges | privilege_calls)"
}
# privilege_calls: AdjustTokenPrivileges' calls with what differs from run
# to run named: the handle, the addresses, and the previous state's record
# as NULL or a record.
privilege_calls() {
  local disable length previous rest
  while IFS='(),' read -r _ _ disable _ length previous _ rest; do
    if [[ $previous =~ ^0+$ ]]; then previous=NULL; else previous=record; fi
    echo "(token,$disable,new state,$length,$previous,length)$rest"
  done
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
  # Report (read before the shortcut goes), ScanDisk, PageFile, Restart,
  # Shutdown, Manual, absent ones by their default's word.
  expect_eq "truth values converted" \
'(L"False",00000400,00000000,?) -> 00000000
(L"False",00000400,00000000,?) -> 00000000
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
  run_wine attrib +r 'C:\e2e\Startup\qva.lnk' >/dev/null
  run_wine attrib 'C:\e2e\Startup\qva.lnk' | grep -q '^[A-Z ]*R' || fail "the shortcut is not read-only"
  run_qva
  expect_file_gone "$WORK/Startup/qva.lnk" "the read-only shortcut is still there"
  expect_eq "machine list" "REG_MULTI_SZ $saved_list" "$(reg_value "$MACHINE" PagingFiles)"
  expect_eq "closing action" restart "$(session_end)"
}

# A shortcut that cannot be deleted (here its path is too long for the
# file functions) would start qva.exe at every log-on, and a forced restart
# with it a loop: the branch's work runs, the restart is held back, and the
# reminder asks the user for the restart the job still needs.
case_undeletable_shortcut_ends_without_restart() {
  fresh
  local a b
  a=$(printf 'a%.0s' $(seq 200)) b=$(printf 'b%.0s' $(seq 60))
  mkdir -p "$WORK/$a/$b"
  : > "$WORK/$a/$b/qva.lnk"
  # C:\e2e\ and the two folders: 268 characters, 276 with \qva.lnk.
  seed WinVer=5.01 PageFile=True Restart=True "StartupFolder=C:\\e2e\\$a\\$b"
  save_list "$saved_list"
  close_boxes
  run_qva 60
  [ -e "$WORK/$a/$b/qva.lnk" ] || fail "the shortcut with the long path is gone"
  expect_eq "machine list" "REG_MULTI_SZ $saved_list" "$(reg_value "$MACHINE" PagingFiles)"
  key_exists "$SAVED" && fail "the saved key is still there"
  # The restart is held back, and the user reminded of it in its place.
  expect_eq "closing action" none "$(session_end)"
  expect_eq "reminder box" "box caption=Quarvel|dismissed" \
    "$(log_of box.log | grep -E '^(box|dismissed)' | paste -sd '|')"
  expect_eq "reminder style" '(00000000,"Remember to restart Windows","Quarvel",00000030) -> 00000001' \
    "$(relay_calls MessageBoxA)"
}

# A Japanese user's StartupFolder (code page 932, where ソ is one character
# of two bytes, 83 5C) at each family's limit: Windows XP counts the
# characters the path becomes in UTF-16, so 259 go to Windows and the
# shortcut goes, and 260 do not and it may still be there; as Windows 98,
# the same by bytes. Each Unix name holds at most 85 ソ (255 bytes). A
# folder ポ (83 7C), whose second byte is a |'s, is a folder like any other.
case_a_japanese_startup_folder_at_the_limits() {
  local row version tail says dir a60 a61 a80 a82 a83
  a60=$(printf 'ソ%.0s' $(seq 60)) a61=$(printf 'ソ%.0s' $(seq 61))
  a80=$(printf 'ソ%.0s' $(seq 80)) a82=$(printf 'ソ%.0s' $(seq 82))
  a83=$(printf 'ソ%.0s' $(seq 83))
  # C:\e2e\, the folders and \qva.lnk: 259 and 260 characters (as XP), 259
  # and 260 bytes (as 98).
  for row in "winxp|$a80\\$a80\\$a82|deleted from StartupFolder" \
             "winxp|$a80\\$a80\\$a83|may still be there" \
             "win98|$a60\\${a61}w|deleted from StartupFolder" \
             "win98|$a60\\${a61}ww|may still be there" \
             "winxp|ポ|deleted from StartupFolder"; do
    IFS='|' read -r version tail says <<<"$row"
    fresh
    wine_version "$version"
    seed WinVer=5.01 Restart=False Report=True
    dir="$WORK/${tail//\\//}"
    mkdir -p "$dir"
    : > "$dir/qva.lnk"
    flush_seed
    # Through reg's command line, which Wine reads as UTF-8.
    run_wine reg add "$SETTINGS" /v StartupFolder /d "C:\\e2e\\$tail" /f >/dev/null ||
      harness_failure "storing StartupFolder C:\\e2e\\$tail"
    QVA_LOCALE=ja_JP.UTF-8 run_qva
    expect_eq "as $version, ${#tail} characters below C:\\e2e: record's Shortcut" \
      "Shortcut=$says" "$(record_of | grep '^Shortcut=')"
    if [ "$says" = "may still be there" ]; then
      [ -e "$dir/qva.lnk" ] || fail "as $version, the shortcut past the limit is gone"
    else
      [ -e "$dir/qva.lnk" ] && fail "as $version, the shortcut at the limit is still there"
    fi
  done
}

# Where the shell gives no answer (here Wine is told not to load shell32
# for qva.exe), User Shell Folders' value, expanded, names the place. In
# code page 932 on XP, %SystemDrive%\e2e\ and two folders of 75 × ソ
# expand to 158 characters and 308 bytes (more than the 261 bytes an ANSI
# buffer of MAX_PATH holds): within the limit as XP counts it, so the
# shortcut there goes, whole name and all, beside the one in StartupFolder,
# and the restart follows.
case_a_japanese_shell_folder_expanded() {
  local tail
  tail=$(printf 'ソ%.0s' $(seq 75))
  tail="$tail\\$tail"
  fresh
  wine_version winxp
  mkdir -p "$WORK/${tail//\\//}"
  : > "$WORK/${tail//\\//}/qva.lnk"
  seed WinVer=5.01 Restart=True Report=True 'StartupFolder=C:\e2e\Startup'
  flush_seed
  # Through reg's command line, which Wine reads as UTF-8.
  run_wine reg add "$USER_SHELL_FOLDERS" /v Startup /t REG_EXPAND_SZ \
    /d "%SystemDrive%\\e2e\\$tail" /f >/dev/null ||
    harness_failure "storing User Shell Folders' Startup %SystemDrive%\\e2e\\$tail"
  run_wine reg add 'HKCU\Software\Wine\AppDefaults\qva.exe\DllOverrides' \
    /v shell32 /d '' /f >/dev/null || harness_failure "turning shell32 off for qva.exe"
  QVA_LOCALE=ja_JP.UTF-8 run_qva
  expect_eq "closing action" restart "$(session_end)"
  expect_eq "record: Shortcut" \
    "Shortcut=deleted from StartupFolder and the shell's Startup folder" \
    "$(record_of | grep '^Shortcut=')"
  expect_file_gone "$WORK/${tail//\\//}/qva.lnk" "the shortcut in the expanded folder is still there"
}

# The shell starts qva.exe from the Startup folder that Windows names for
# the user. When StartupFolder names another folder, a name no file can
# have (stored in quotes), or none, the shortcut there is deleted all the
# same and the restart follows; one that cannot be deleted there (here a
# folder of that name) holds the restart back, or every log-on would end in
# another one.
case_shortcut_in_the_shells_startup_folder() {
  local stored
  for stored in 'StartupFolder=C:\e2e\Elsewhere' 'StartupFolder="C:\e2e\Startup"' absent; do
    fresh
    rm -f "$WORK/Startup/qva.lnk"
    mkdir -p "$WORK/Shell" "$WORK/Elsewhere"
    : > "$WORK/Shell/qva.lnk"
    if [ "$stored" = absent ]; then
      seed WinVer=5.01 PageFile=True Restart=True
    else
      seed WinVer=5.01 PageFile=True Restart=True "$stored"
    fi
    save_list "$saved_list"
    run_qva
    expect_file_gone "$WORK/Shell/qva.lnk" "StartupFolder $stored: the shortcut in the shell's folder is still there"
    expect_eq "StartupFolder $stored: machine list" "REG_MULTI_SZ $saved_list" "$(reg_value "$MACHINE" PagingFiles)"
    expect_eq "StartupFolder $stored: closing action" restart "$(session_end)"
  done

  fresh
  mkdir -p "$WORK/Shell/qva.lnk" "$WORK/Elsewhere"
  seed Restart=True 'StartupFolder=C:\e2e\Elsewhere'
  close_boxes
  run_qva 60
  [ -d "$WORK/Shell/qva.lnk" ] || fail "the undeletable shortcut in the shell's folder is gone"
  expect_eq "undeletable in the shell's folder: closing action" none "$(session_end)"
  expect_eq "undeletable in the shell's folder: the reminder in its place" \
    "box caption=Quarvel|dismissed" "$(log_of box.log | grep -E '^(box|dismissed)' | paste -sd '|')"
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
"$(log_of box.log | box_as_seen)"
  # OK with the exclamation icon: 48.
  expect_eq "reminder style" '(00000000,"Remember to restart Windows","Quarvel",00000030) -> 00000001' \
    "$(relay_calls MessageBoxA)"
  expect_file_gone "$WORK/Startup/qva.lnk" "shortcut still there"
}

# box_as_seen: the box closer's log as a person sees the box: its caption,
# its text, its buttons, whether it shows an icon, and that it was closed.
box_as_seen() {
  local line buttons='' icon=''
  while IFS= read -r line; do
    [[ $line == box* ]] && echo "$line"
    [[ $line == *class=Static* && $line == *text=?* ]] && echo "text=${line##*text=}"
    [[ $line == *class=Button* ]] && buttons+="${buttons:+,}${line##*text=}"
    [[ $line == *icon=1* ]] && icon=1
    if [[ $line == dismissed* ]]; then
      echo "buttons=$buttons"; echo "icon=$icon"; echo "$line"
    fi
  done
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
    # and gives 41001: Windows' branch, then Wine's.
    'C 4.10005 98 none'
    'de_DE.UTF-8 5,01 xp'   # the German decimal comma
    'C 5,01 none'           # a digit group: 501
    'C 99999999999999999999 none'
  )
  local windows wine
  for row in "${rows[@]}"; do
    read -r locale text windows wine <<< "$row"
    run_version_job "$text" "$locale"
    if [ -n "$wine" ]; then
      todo_wine_eq "WinVer $text in locale $locale takes" "$windows" "$wine" "$branch"
    else
      expect_eq "WinVer $text in locale $locale takes" "$windows" "$branch"
    fi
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

# example_below_e2e EXAMPLE: a fresh case with the stand-in tools and
# console, and examples/EXAMPLE.reg staged with its Windows folder and
# StartupFolder below C:\e2e.
example_below_e2e() {
  local windows=WINDOWS
  [ "$1" = win2000 ] && windows=WINNT
  fresh
  nine_x_tools WINDOWS
  console_tools
  stage_example "$1.reg" "WinDir=C:\\e2e\\$windows" 'StartupFolder=C:\e2e\Startup'
}

# Each shipped example job, staged as an administrator would stage it,
# takes its branch and does its work: a broken example fails here.
case_examples_stage_their_jobs() {
  local example tools
  for example in win98 winme win2000 winxp reminder; do
    example_below_e2e "$example"
    [ "$example" = reminder ] && close_boxes
    STANDIN_LOG='C:\e2e\tools.log' MMC_DONE_MS=300 run_qva 60
    tools=$(log_of tools.log | grep -oE 'cmd .*' | sed -E 's/^cmd //')
    # Each example asks for the run's record.
    local branch
    case $example in
      win98) branch=98 ;; winme) branch=ME ;; win2000) branch=2000 ;;
      winxp) branch=XP ;; reminder) branch=none ;;
    esac
    expect_eq "$example: the record's branch" "Branch=$branch" "$(record_of | grep '^Branch=')"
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

# An example imported over an earlier job replaces it: nothing of the
# earlier settings or saved list is left to merge with it.
case_examples_replace_an_earlier_job() {
  fresh
  nine_x_tools WINDOWS
  seed WinVer=4.1 'WinDir=C:\e2e\WINDOWS' BootDrive=C: ScanDisk=True "$startup_folder"
  # An earlier job's whole record, which a run cut off before its own
  # record began would otherwise leave to be read as this job's.
  seed_value "$ROOT\\LastRun" Closing restart
  stage_example reminder.reg 'StartupFolder=C:\e2e\Startup'
  flush_seed
  expect_eq "reminder: the earlier WinVer" absent "$(reg_value "$SETTINGS" WinVer)"
  key_exists "$ROOT\\LastRun" && fail "reminder: the earlier job's record stayed"
  close_boxes
  STANDIN_LOG='C:\e2e\tools.log' run_qva 60
  [ -e "$WORK/tools.log" ] && fail "reminder: the earlier job's tools ran"
  grep -q '^dismissed' "$WORK/box.log" 2>/dev/null || fail "reminder: no reminder box"

  fresh
  seed_value "$SAVED" Other x
  seed_value "$SAVED\\Sub" X x
  stage_example winxp.reg 'WinDir=C:\e2e\WINDOWS' 'StartupFolder=C:\e2e\Startup'
  flush_seed
  expect_eq "winxp: the earlier saved value" absent "$(reg_value "$SAVED" Other)"
  run_qva
  key_exists "$SAVED" && fail "winxp: the saved key stayed (an earlier subkey was kept)"
  expect_eq "winxp: closing action" restart "$(session_end)"
}
