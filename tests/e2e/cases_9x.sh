# shellcheck shell=bash
# End-to-end cases of the Windows 98 and ME jobs: the disk checker and the
# defragmenter one after the other, the swap file's deletion line in
# wininit.ini and the paging switch in System.ini, the ScanDisk setting's
# texts, and a Windows folder that is empty or too long for the file
# functions. e2e.sh sources this file; the shared helpers come from
# wine_lib.sh.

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
       each_exit_with_its_tool)"
  expect_eq "closing action" restart "$(session_end)"
}

# each_exit_with_its_tool: "TOOL start" lines as they stand, each "exit
# CODE" line after one as "TOOL exit CODE".
each_exit_with_its_tool() {
  local line tool=
  while IFS= read -r line; do
    case $line in
      *' start') tool=${line%% *}; echo "$line" ;;
      exit*) echo "$tool $line" ;;
    esac
  done
}

case_win_me_maintenance() { nine_x_maintenance 4.9; }

nine_x_maintenance() {
  fresh
  # A Windows folder with a blank, and the program a blank would start.
  local windir='C:\e2e\My Windows'
  # The Windows the job was staged for, as Wine shows it to qva.exe.
  wine_version "$( [ "$1" = 4.9 ] && echo winme || echo win98)"
  seed "WinVer=$1" "WinDir=$windir" BootDrive=C: PageFile=True ScanDisk=True Report=True "$startup_folder"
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
  expect_eq "the run's record" \
"Branch=$( [ "$1" = 4.9 ] && echo ME || echo 98)
Closing=restart
Defrag=ended with 0
Ended=T
Paging=System.ini written, wininit.ini written
Program=qva 1.00
ScanDisk=ended with 0
Shortcut=deleted from StartupFolder
Started=T
WinVer=$1
Windows=$( [ "$1" = 4.9 ] && echo '4.90.3000 9x' || echo '4.10.2222 9x')" "$(record_of)"
}

# An empty WinDir (a failed read gives the same) names no Windows folder:
# no System.ini or wininit.ini appears in the root of the current drive,
# and the closing action still follows.
case_empty_windir_writes_no_ini_files() {
  fresh
  rm -f "$DRIVE"/[Ss][Yy][Ss][Tt][Ee][Mm].[Ii][Nn][Ii] "$DRIVE"/[Ww][Ii][Nn][Ii][Nn][Ii][Tt].[Ii][Nn][Ii]
  seed WinVer=4.1 WinDir= BootDrive=C: PageFile=True "$startup_folder"
  run_qva
  local stray='' file
  for file in "$DRIVE"/*; do
    [[ ${file##*/} =~ ^([Ss][Yy][Ss][Tt][Ee][Mm]|[Ww][Ii][Nn][Ii][Nn][Ii][Tt])\.[Ii][Nn][Ii]$ ]] &&
      stray+="${stray:+$'\n'}${file##*/}"
  done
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
  run_wine attrib +h 'C:\e2e\WINDOWS\wininit.ini' >/dev/null || fail "attrib +h"
  seed WinVer=4.1 'WinDir=C:\e2e\WINDOWS' BootDrive=C: PageFile=True \
    Restart=False "$startup_folder"
  run_qva 60
  expect_eq "hidden wininit.ini" \
    "$(printf '[Rename]\r\n[Rename]\r\nNUL=C:\\e2e\\WINDOWS\\win386.swp\r\n' | od -An -c)" \
    "$(od -An -c < "$WORK/WINDOWS/wininit.ini")"
}

# The short (8.3) name that Wine gives the entry NAME of the folder PARENT
# (a Windows path); empty when it has none.
short_name() {
  stand_in short_path short_path.exe
  run_wine 'C:\e2e\short_path.exe' "$1\\$2" | tr -d '\r' | sed 's/.*\\//'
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
