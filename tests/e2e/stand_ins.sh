# shellcheck shell=bash
# The stand-in tools (tests/tools/) a case puts in place of Windows' own:
# the disk checker, the defragmenter and its console, the message-box
# closer. Each logs what it saw to a file under C:\e2e that log_of reads.

stand_in() {  # copy a stand-in tool to a Windows path below C:\e2e
  mkdir -p "$(dirname "$WORK/$2")"
  cp "$QVA_WIN_BUILD/$1.exe" "$WORK/$2"
}

# Stand-in disk checker and defragmenter in the Windows folder C:\e2e\FOLDER.
nine_x_tools() {
  stand_in standin_tool "$1/Scandskw.exe"
  stand_in standin_tool "$1/Defrag.exe"
}

# The stand-in console and its snap-in under C:\e2e\WINNT.
console_tools() {
  stand_in mmc_standin 'WINNT/system32/mmc.exe'
  : > "$WORK/WINNT/system32/dfrg.msc"
}

# A Windows 2000 job: the console stand-ins, and the settings for it plus
# any NAME=VALUE given.
win2000_tree() {
  console_tools
  seed WinVer=5 'WinDir=C:\e2e\WINNT' 'BootDrive=C:\' "$@" "$startup_folder"
}

# Starts the message-box closer in the background: it logs the first box it
# finds to box.log and dismisses it.
close_boxes() {
  stand_in box_closer box_closer.exe
  # As long as it waits for a box (BOX_WAIT_MS, 4 minutes at most).
  wine_limit=300 BOX_LOG='C:\e2e\box.log' in_background 'C:\e2e\box_closer.exe'
}
