# shellcheck shell=bash
# The seed: the state a case starts from, and the marker that shows the
# store still holds it.
#
# What fresh, wine_version, save_list, seed_list, seed, seed_value and
# stage_example put into the registry collects in one REGEDIT4 file,
# imported by one Wine program just before the case's next Wine program
# starts (starting, in starts.sh). Each piece says what it is, for the
# message when the import fails.
#
# A case never runs the programs on a state it did not make without
# knowing it, and such a case is no pass or fail of theirs. Every import
# of the case (import_reg) ends with a marker unique to it, the value Seed
# of SEED_KEY, beside qv, which neither program touches, and only the
# case's own shell imports, each import done before the next program
# starts. After each run of a program under test, and before anything is
# said of it, the store must still hold the latest import's marker
# (verify_seed): an import lost with a server that ended before it saved
# it, or another one over it (an older seed, a program of the case
# before), leaves another marker or none, and the case ends as a harness
# failure. The look is the export that the case's reads of qv take
# afterwards (read_qv, store.sh), so it costs a Wine program only where
# the case would start another, or end, before it reads a setting. (That
# the lane's server which took the import was still up is no proof:
# another import on that server replaces what it took.)

# A clean slate for one case: no process left from an earlier case, no
# settings, the machine's paging list as before, a fresh work folder.
fresh() {
  end_programs
  outlasting=
  wine_server -p     # starts the lane's server unless it is up
  rm -rf "$WORK"
  mkdir -p "$WORK/Startup"
  cp "$QVA_WIN_BUILD/qva.exe" "$WORK/"
  : > "$WORK/Startup/qva.lnk"
  # No settings or saved list of an earlier case, the shell's Startup
  # folder at C:\e2e\Shell, which holds nothing unless the case puts it
  # there, Wine's default Windows version and the machine's list as it
  # stood. A slate that could not be cleaned would pass or fail the case at
  # random.
  {
    local key
    reg_key key "$ROOT"
    printf '[-%s]\r\n' "$key"
    # The shell takes its folder from User Shell Folders (where the folder
    # is not there, it names none, and the programs read the same value),
    # and writes its answer into the Shell Folders cache whenever a program
    # asks: the two agree until a case makes the cache differ, just before
    # the program it is for. A case may name another folder (a Japanese
    # user's), or take Wine's own by deleting both values (the life cases).
    local folders
    for folders in "$USER_SHELL_FOLDERS" "$SHELL_FOLDERS"; do
      reg_key key "$folders"
      printf '\r\n[%s]\r\n"Startup"="C:\\\\e2e\\\\Shell"\r\n' "$key"
    done
    # Wine's own Windows version for the user's programs, as the prefix
    # had it: a case that wants another sets it (wine_version, or for one
    # program alone its AppDefaults).
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"=-\r\n'
    printf '\r\n[-HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\qvstage.exe]\r\n'
    printf '\r\n[-HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\qva.exe]\r\n'
  } | pend_seed "cleaning the registry for the case"
  seed_list "$MACHINE" "$MACHINE_LIST"
}

# pend_seed WHAT: standard input's .reg lines (no header) join the seed.
pend_seed() {
  [ -f "$seed_pending" ] || printf 'REGEDIT4\r\n' > "$seed_pending"
  { printf '\r\n'; cat; printf '\r\n'; } >> "$seed_pending"
  printf '%s\n' "$1" >> "$seed_pending_what"
}
# flush_seed: the seed imported, if there is one. A case calls it itself
# only before it reads, inside $(...), what it seeded before any program
# ran: a command substitution runs in a shell of its own, which never
# imports.
flush_seed() {
  local what
  [ -f "$seed_pending" ] || return 0
  what=$(paste -sd, "$seed_pending_what" | sed 's/,/, /g')
  mv "$seed_pending" "$WORK/seed.reg"
  rm -f "$seed_pending_what"
  import_reg seed.reg "$what"
}

# import_reg FILE WHAT: C:\e2e\FILE (a REGEDIT4 or version 5 file, in any
# of the byte forms reg reads) imported, with the case's next marker at its
# end; the file as imported and what reg answered are kept as the case's
# evidence.
import_reg() {
  local file=$1 what=$2 kept='' answer rc marker key text
  seed_count=$((seed_count + 1))
  marker="${case_name:-$flavour} import $seed_count of $case_shell at $EPOCHREALTIME"
  reg_key key "$SEED_KEY"
  reg_text text "$marker"
  printf '\r\n[%s]\r\n"Seed"=%s\r\n' "$key" "$text" >> "$WORK/$file"
  if [ -n "$case_evidence" ]; then
    mkdir -p "$case_evidence"
    kept=$(evidence_file seed.reg)
    cp "$WORK/$file" "$kept"
  fi
  event "seed ${kept##*/}: importing $file ($what), marker '$marker'"
  answer=$(run_wine reg import "C:\\e2e\\$file" 2>&1)
  rc=$?
  [ -z "$kept" ] || printf 'exit code %s\n%s\n' "$rc" "$answer" > "${kept%.reg}.answer"
  seed_marker=$marker
  event "seed ${kept##*/}: imported ($rc) by the server $(server_pids | sed 's/^$/none/')"
  [ "$rc" = 0 ] || harness_failure "reg import of $what ended with $rc: $answer"
}
# verify_seed PROGRAM: after a run of PROGRAM, a program under test, the
# case ends as a harness failure unless the store holds the latest
# import's marker.
verify_seed() {
  [ -n "$seed_marker" ] || return 0
  event "seed: looked at after $1"
  # An export made since the run started (each start drops the last one)
  # has looked already.
  read_qv
}
# seed_marker_held: for an export just made, the case ends as a harness
# failure unless it holds the latest import's marker.
seed_marker_held() {
  [ -n "$seed_marker" ] || return 0
  local held
  held=$(cat "$held_marker" 2>/dev/null)
  [ "$held" = "$seed_marker" ] && return 0
  harness_failure "the store did not hold the case's seed: the latest import's marker is '$seed_marker', the store held '${held:-none}'"
}

# reg_key VAR KEY: VAR set to KEY as a .reg file names it (HKCU and HKLM
# spelt out). Into a variable, not printed: a seed takes several, and a
# command substitution is a process each. VAR is no "spelt" or "escaped".
reg_key() {
  local spelt=${2/#HKCU/HKEY_CURRENT_USER}
  spelt=${spelt/#HKLM/HKEY_LOCAL_MACHINE}
  printf -v "$1" '%s' "$spelt"
}
# reg_text VAR TEXT: VAR set to TEXT as a .reg file's string, quoted.
reg_text() {
  local escaped=${2//\\/\\\\}
  printf -v "$1" '"%s"' "${escaped//\"/\\\"}"
}
# seed_value KEY NAME TEXT: a string value; TEXT "-" deletes the value.
seed_value() {
  local key name data=-
  reg_key key "$1"
  reg_text name "$2"
  [ "$3" = - ] || reg_text data "$3"
  printf '[%s]\r\n%s=%s\r\n' "$key" "$name" "$data" | pend_seed "$2 in $1"
}

# wine_version NAME: the Windows that Wine shows the case's programs
# (win98, winme, win2k, winxp), as GetVersionExA reports it.
wine_version() { seed_value 'HKCU\Software\Wine' Version "$1"; }

# save_list TEXT: the saved copy of the paging-file list, as the main
# application leaves it before the restart ("\0" between strings).
save_list() { seed_list "$SAVED" "$1"; }
# seed_list KEY TEXT: KEY's PagingFiles as the REG_MULTI_SZ TEXT ("\0"
# between strings), in a .reg file's ANSI form; each list's bytes made once
# a case (every fresh seeds the machine's).
declare -gA list_hex=()
seed_list() {
  [ -n "${list_hex[x$2]:-}" ] || list_hex[x$2]=$(parsers hex7 "$2")
  seed_list_bytes "$1" "${list_hex[x$2]}"
}
# seed_list_bytes KEY BYTES: KEY's PagingFiles from its bytes as a REGEDIT4
# hex(7) writes them ("43,3a,00,00"), for a list of any form.
seed_list_bytes() {
  local key
  reg_key key "$1"
  printf '[%s]\r\n"PagingFiles"=hex(7):%s\r\n' "$key" "$2" | pend_seed "PagingFiles in $1"
}

# seed NAME=VALUE ...: string values in the settings section, as the main
# application writes them (in the ANSI form).
seed() {
  local pair key name value
  reg_key key "$SETTINGS"
  for pair in "$@"; do
    reg_text name "${pair%%=*}"
    reg_text value "${pair#*=}"
    printf '[%s]\r\n%s=%s\r\n' "$key" "$name" "$value"
  done | pend_seed "seeding the store"
}
seed_raw() {  # extra .reg lines under the settings key (UTF-16 hex forms)
  flush_seed
  { echo 'Windows Registry Editor Version 5.00'; echo; echo "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\qv\\Settings]"; printf '%s\n' "$@"; } > "$WORK/raw.reg"
  import_reg raw.reg "raw values in qv\\Settings"
}

# stage_example FILE NAME=VALUE ...: stages the job of examples/FILE as an
# administrator would on a real machine: the named settings edited (here to
# paths below C:\e2e), everything else as it stands, then imported.
stage_example() {
  local src="$e2e_dir/../../examples/$1"
  shift
  [ -f "$src" ] || { fail "no example $src"; return; }
  parsers edit-reg "$src" "$@" | pend_seed "importing $(basename "$src")"
}
