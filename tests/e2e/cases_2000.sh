# shellcheck shell=bash
# End-to-end cases of the Windows 2000 job: the defragmenter's console and
# the keystrokes that start its work, which never reach another window nor
# a console in another language than English, a console that ends without
# completing, and the saved paging-file list put back. e2e.sh sources
# this file; the shared helpers come from wine_lib.sh.

case_win2000_defragments() {
  fresh
  wine_version win2k
  win2000_tree PageFile=True Report=True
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
  expect_eq "the run's record" \
"Branch=2000
Closing=restart
Console=completion shown
Ended=T
Keys=typed
PagingList=restored, copy deleted
Program=qva 1.00
Shortcut=deleted from StartupFolder
Started=T
WinVer=5
Windows=5.0.2195 NT" "$(record_of)"
}

# untyped_record KEYS: the whole record, as record_of reads it, of a 2000
# job without PageFile whose console got no key (KEYS says why) and ended
# without its completion, and whose restart followed.
untyped_record() {
  printf '%s\n' 'Branch=2000' 'Closing=restart' 'Console=ended without completion' \
    'Ended=T' "Keys=$1" 'PagingList=not chosen' 'Program=qva 1.00' \
    'Shortcut=deleted from StartupFolder' 'Started=T' 'WinVer=5' 'Windows=5.0.2195 NT'
}

case_win2000_types_nothing_into_other_windows() {
  fresh
  wine_version win2k
  win2000_tree PageFile=False Report=True
  stand_in decoy_window decoy.exe
  DECOY_LOG='C:\e2e\decoy.log' DECOY_MS=60000 in_background 'C:\e2e\decoy.exe'
  for _ in $(seq 300); do grep -q ready "$WORK/decoy.log" 2>/dev/null && break; sleep 0.2; done
  grep -q '^decoy-ready' "$WORK/decoy.log" 2>/dev/null || fail "the decoy did not start"
  STANDIN_LOG='C:\e2e\mmc.log' MMC_MODE=nofocus MMC_EXIT_MS=4000 run_qva
  grep -q '^window' "$WORK/mmc.log" 2>/dev/null || fail "the console stand-in did not show its window"
  grep -q 'decoy-key' "$WORK/decoy.log" && fail "keystrokes reached the decoy: $(grep -c decoy-key "$WORK/decoy.log")"
  grep -q '^key' "$WORK/mmc.log" && fail "keystrokes reached a console that never held the focus"
  expect_eq "closing action" restart "$(session_end)"
  expect_eq "the run's record" "$(untyped_record 'none: no focus')" "$(record_of)"
}

case_win2000_console_ends_without_completion() {
  fresh
  win2000_tree Restart=False Shutdown=True
  STANDIN_LOG='C:\e2e\mmc.log' MMC_MODE=exit MMC_EXIT_MS=1500 run_qva 60
  grep -q '^exit' "$WORK/mmc.log" || fail "the console stand-in did not run"
  expect_eq "closing action" shutdown "$(session_end)"
}

# A German Windows 2000, whose console takes the focus: Alt+A and D would
# open another menu there and choose whatever it holds under D, so nothing
# is typed. The console is the user's, who defragments by hand and closes
# it (the stand-in ends after MMC_EXIT_MS); the wait ends with it, and the
# restart follows.
case_win2000_types_nothing_into_a_german_console() {
  fresh
  wine_version win2k
  win2000_tree PageFile=False Report=True
  QVA_LOCALE=de_DE.UTF-8 STANDIN_LOG='C:\e2e\mmc.log' MMC_EXIT_MS=6000 run_qva
  grep -q '^window' "$WORK/mmc.log" 2>/dev/null || fail "the console stand-in did not show its window"
  grep -q '^key' "$WORK/mmc.log" && fail "keystrokes reached the German console: $(grep '^key' "$WORK/mmc.log" | paste -sd ' ')"
  grep -q '^exit' "$WORK/mmc.log" || fail "the console did not end by itself"
  expect_eq "closing action" restart "$(session_end)"
  expect_eq "the run's record" "$(untyped_record 'none: console in language 0407')" \
    "$(record_of)"
}

# A host in another language: CTest runs this case with the host's LANG
# and LC_ALL set to de_DE.UTF-8 (E2E_CASES_ON_A_GERMAN_HOST), from which
# Wine would take a German user interface. The harness runs every Wine
# program in its own English locale all the same, so the English console
# still gets Alt+A and D.
case_win2000_english_on_a_german_host() {
  [ "$QVA_HOST_LOCALE" = de_DE.UTF-8 ] ||
    { fail "the host's locale is '$QVA_HOST_LOCALE', not de_DE.UTF-8: the case shows nothing"; return; }
  case_win2000_defragments
}
