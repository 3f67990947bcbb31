# shellcheck shell=bash
# End-to-end cases of the Windows XP job: the saved paging-file list put
# back as the machine's, the list's edges (empty strings, missing closing
# NULs), and the saved key that goes or stays. e2e.sh sources this file;
# the shared helpers come from wine_lib.sh.

case_xp_restores_paging_files() {
  fresh
  wine_version winxp
  seed WinVer=5.01 PageFile=True Report=True "$startup_folder"
  save_list "$saved_list"
  seed_value "$SAVED" Other x
  run_qva
  expect_eq "machine list" "REG_MULTI_SZ $saved_list" "$(reg_value "$MACHINE" PagingFiles)"
  key_exists "$SAVED" && fail "the saved key is still there"
  expect_file_gone "$WORK/Startup/qva.lnk" "shortcut still there"
  expect_eq "closing action" restart "$(session_end)"
  expect_eq "the run's record" \
"Branch=XP
Closing=restart
Ended=T
PagingList=restored, copy deleted
Program=qva 1.00
Shortcut=deleted from StartupFolder
Started=T
WinVer=5.01
Windows=5.1.2600 NT" "$(record_of)"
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

# xp_list KEY BYTES: a REG_MULTI_SZ PagingFiles in KEY from hex bytes, for
# a list that starts with an empty string.
xp_list() { seed_list_bytes "$1" "$2"; }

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
  seed_value "$SAVED\\Sub" X x
  run_qva
  expect_eq "machine list" "REG_MULTI_SZ $saved_list" "$(reg_value "$MACHINE" PagingFiles)"
  expect_eq "saved copy" "REG_MULTI_SZ $saved_list" "$(reg_value "$SAVED" PagingFiles)"
  expect_eq "closing action" restart "$(session_end)"
}
