# shellcheck shell=bash
# What qvstage.exe prints, as a person reads it. A console shows bytes in
# its own output code page, so text goes there converted from the ANSI code
# page; a file or pipe gets the ANSI bytes as they stand, as Notepad and
# the main application read them. e2e.sh sources this file; the helpers
# come from wine_lib.sh.
#
# Under Wine a Unix terminal is the console: a program run under a
# pseudo-terminal (util-linux `script`) writes to a console whose screen
# Wine shows on the terminal in the Unix locale's character set. C.UTF-8,
# the one UTF-8 locale every Debian has, gives the Windows side ANSI 1252
# and OEM 437, where the ANSI byte of ü (0xFC) reads as ⁿ: text written
# to that console as it stands shows Startmenⁿ.

console_locale=C.UTF-8

# on_console ARG...: qvstage.exe ARG... on a terminal. Sets console_text
# to what the terminal shows, with Wine's control sequences, the line
# breaks it adds at the screen's right edge and every line end left out,
# and console_rc to the exit code.
on_console() {
  local command t0
  starting qvstage.exe
  event "start qvstage.exe $* (on a console)"
  t0=${EPOCHREALTIME/./}
  printf -v command '%q ' "${wine_loader[@]}" 'C:\e2e\qvstage.exe' "$@"
  ( cd "$WORK" && LC_ALL=$console_locale WINEDEBUG=-all,err+virtual timeout -k 5 "$wine_limit" \
      script -qec "$command" /dev/null < /dev/null > "$WORK/console.out" 2>&1 )
  console_rc=$?
  note_start qvstage.exe "$t0"
  event "end qvstage.exe: $console_rc"
  wine_failed_a_start qvstage.exe "$WORK/console.out"
  verify_seed "qvstage.exe $* (on a console)"
  console_text=$(parsers console-text "$WORK/console.out")
}

# expect_same_text WHAT EXPECTED ACTUAL: for texts too long to print
# whole, the lengths and where they part.
expect_same_text() {
  [ "$2" = "$3" ] && return
  fail "$1"
  local at
  at=$(cmp <(printf '%s' "$2") <(printf '%s' "$3") 2>/dev/null | grep -o 'byte [0-9]*')
  printf '  expected %s bytes, got %s; they part at %s\n' \
    "$(printf '%s' "$2" | wc -c)" "$(printf '%s' "$3" | wc -c)" "${at:-the end of the shorter}"
  printf '  got there: %q\n' "$(printf '%s' "$3" | tail -c +"${at#byte }" 2>/dev/null | head -c 60)"
}

# hex BYTES...: the bytes as a .reg file writes them (61,62,fc).
hex() { printf '%s' "$1" | od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//; s/,$//'; }

# A record value with ü, and one of 100,000 characters in 1,250 lines with
# ü all through it (far past the 64 KB that one write to a 2000 or XP
# console may take), as `qvstage record` prints them: on the console in its
# code page, all of it, and into a file as the ANSI bytes.
case_record_readable_on_console_and_in_file() {
  fresh
  cp "$QVA_WIN_BUILD/qvstage.exe" "$WORK/"
  local long_ansi='' long_utf8='' i
  for ((i = 1; i <= 1250; i++)); do
    printf -v long_ansi '%s%04d Startmen\xfc Startmen\xfc Startmen\xfc Startmen\xfc Startmen\xfc Startmen\xfc Startmen\xfc Ende\r\n' "$long_ansi" "$i"
    printf -v long_utf8 '%s%04d Startmenü Startmenü Startmenü Startmenü Startmenü Startmenü Startmenü Ende' "$long_utf8" "$i"
  done
  # The long one as REG_SZ in hex form, the only form that carries its
  # line ends; REGEDIT4 gives both in the ANSI code page.
  printf 'REGEDIT4\r\n\r\n[%s\\LastRun]\r\n"WinVer"="Startmen\xfc"\r\n"Closing"=hex(1):%s,00\r\n' \
    "${ROOT/HKCU/HKEY_CURRENT_USER}" "$(hex "$long_ansi")" > "$WORK/record.reg"
  flush_seed
  LC_ALL=$console_locale import_reg record.reg "the record"

  on_console record
  expect_eq "qvstage record on the console: exit code" 0 "$console_rc"
  expect_eq "the short value on the console" "WinVer: Startmenü" \
    "${console_text%%Closing: *}"
  expect_same_text "the whole record on the console" \
    "WinVer: StartmenüClosing: $long_utf8" "$console_text"

  local rc
  starting qvstage.exe
  ( cd "$WORK" && LC_ALL=$console_locale bounded 'C:\e2e\qvstage.exe' record \
      > "$WORK/record.txt" )
  rc=$?
  verify_seed "qvstage.exe record (into a file)"
  expect_eq "qvstage record into a file: exit code" 0 "$rc"
  expect_same_text "the record in a file, as ANSI bytes" \
    "$(printf 'WinVer: Startmen\xfc\r\nClosing: %s\r\n_' "$long_ansi")" \
    "$(cat "$WORK/record.txt"; printf _)"
}

# A character that the console's code page (437 here) lacks shows as its
# default character, never as a look-alike: Š (0x8A in ANSI 1252) is no S
# there, and • (0x95) no bell, so a path shown names no other folder. As
# XP, Windows is asked to leave look-alikes out; as 98, which cannot be
# asked, each character must come back whole from the code page.
case_record_shows_no_look_alikes_on_the_console() {
  local version
  for version in winxp win98; do
    fresh
    cp "$QVA_WIN_BUILD/qvstage.exe" "$WORK/"
    seed_value 'HKCU\Software\Wine\AppDefaults\qvstage.exe' Version "$version"
    printf 'REGEDIT4\r\n\r\n[%s\\LastRun]\r\n"WinVer"="x \x8a \x95 y"\r\n' \
      "${ROOT/HKCU/HKEY_CURRENT_USER}" > "$WORK/record.reg"
    flush_seed
    LC_ALL=$console_locale import_reg record.reg "the record"
    on_console record
    expect_eq "as $version, qvstage record on the console: exit code" 0 "$console_rc"
    expect_eq "as $version, the record on a console in 437" "WinVer: x ? ? y" "$console_text"
  done
}
