# shellcheck shell=bash
# Readers of the settings store. What is under qv (the settings, the saved
# copy, the record) comes from one export of the store (qv and the seed's
# marker beside it), made at the first such read after a Wine program ran:
# a Wine program a read, not a `reg query` each. A value that is no plain
# string there, and a key elsewhere, are read with `reg query`, whose form
# the cases compare against. Each read is also the look at the seed
# (seed.sh).

# drop_reads: every Wine program that starts may change the store.
drop_reads() { [ -n "${WORK:-}" ] && rm -f "$qv_export"; return 0; }
# read_qv: the export of qv, as parsers.py's export gives it, in
# qv_export; the seed's marker in held_marker.
read_qv() {
  [ -f "$qv_export" ] && return 0
  local out rc
  rm -f "$WORK/qv-export.reg" "$held_marker"
  out=$(run_wine reg export "$STORE" 'C:\e2e\qv-export.reg' /y)
  rc=$?
  # 125: no start, for a reason said already.
  [ "$rc" != 125 ] || return 1
  if [ "$rc" != 0 ] && ! grep -qi 'unable to find' <<<"$out"; then
    harness_failure "exporting the store: reg ended with $rc: $out"
    return 1
  fi
  if [ ! -f "$WORK/qv-export.reg" ]; then
    : > "$qv_export"     # no store at all
    seed_marker_held
    return
  fi
  local root marker_key
  reg_key root "$ROOT"
  reg_key marker_key "$SEED_KEY"
  parsers export "$WORK/qv-export.reg" "$root" "$marker_key" "$held_marker" \
    > "$qv_export.new" && mv "$qv_export.new" "$qv_export"
  { cat "$qv_export"; echo "seed marker: $(cat "$held_marker" 2>/dev/null)"; } |
    keep_evidence export.txt
  event "export of qv read"
  seed_marker_held
}
# The export's lines in qv_export are "KEY<TAB>NAME<TAB>TEXT" for a plain
# string, "KEY<TAB>NAME<TAB><TAB>DATA" for another value, "KEY" for a key
# (parsers.py export); reads of them are looked up here, with no program
# started: a case reads several values after each run.
# export_value KEY NAME: "REG_SZ TEXT", "other" (no plain string) or
# "absent"; KEY as long_key gives it, NAME in any case.
export_value() {
  local line rest name
  while IFS= read -r line; do
    [[ $line == "$1"$'\t'* ]] || continue
    rest=${line#"$1"$'\t'}
    name=${rest%%$'\t'*}
    [ "${name,,}" = "${2,,}" ] || continue
    rest=${rest#"$name"}
    rest=${rest#$'\t'}
    if [[ $rest == $'\t'* ]]; then echo other; else echo "REG_SZ ${rest%%$'\t'*}"; fi
    return
  done < "$qv_export"
  echo absent
}
# export_record KEY: KEY's plain strings as NAME=TEXT, in the export's
# order; returns 1, saying nothing, where KEY holds a value of another type.
export_record() {
  local line rest
  local -a found=()
  while IFS= read -r line; do
    [[ $line == "$1"$'\t'*$'\t'* ]] || continue
    rest=${line#"$1"$'\t'}
    [[ ${rest#*$'\t'} == $'\t'* ]] && return 1
    found+=("${rest%%$'\t'*}=${rest#*$'\t'}")
  done < "$qv_export"
  [ "${#found[@]}" = 0 ] || printf '%s\n' "${found[@]}"
}
# qv_tree: every key and value under qv, sorted; nothing when there is no
# qv.
qv_tree() { read_qv && LC_ALL=C sort "$qv_export"; }
# under_qv KEY: whether KEY is qv or below it.
under_qv() {
  local key=${1^^} root=${ROOT^^}
  [ "$key" = "$root" ] || [ "${key#"$root"\\}" != "$key" ]
}
# long_key KEY: KEY as the export names it, in upper case.
long_key() { local key; reg_key key "$1"; echo "${key^^}"; }

reg_value() {  # key value: "TYPE DATA" as reg query prints it, or "absent"
  local out
  if under_qv "$1" && read_qv; then
    out=$(export_value "$(long_key "$1")" "$2")
    [ "$out" = other ] || { echo "$out"; return; }
  fi
  out=$(run_wine reg query "$1" /v "$2" | tr -d '\r' | grep -E "^\s+$2\s" | sed -E "s/^\s+$2\s+//")
  if [ -n "$out" ]; then echo "$out" | sed -E 's/\s+/ /'; else echo absent; fi
}
key_exists() {
  if under_qv "$1" && read_qv; then
    grep -qxF "$(long_key "$1")" "$qv_export"
    return
  fi
  run_wine reg query "$1" >/dev/null 2>&1
}
# record_of: the run's record in qv\LastRun, one NAME=TEXT a line by name,
# each time of day (YYYY-MM-DD hh:mm:ss) as T; a value of another type
# shows its type.
record_of() {
  if read_qv && export_record "$(long_key "$ROOT\\LastRun")"; then
    :
  else
    run_wine reg query "$ROOT\\LastRun" | tr -d '\r' |
      sed -nE 's/^\s+(\S+)\s+REG_SZ\s*(.*)$/\1=\2/p; s/^\s+(\S+)\s+(REG_\S+).*$/\1=\2/p'
  fi | sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/T/g' | LC_ALL=C sort
}
# list_bytes KEY: the bytes of KEY's PagingFiles as a .reg file writes a
# REGEDIT4 hex(7) ("43,3a,00,00"), one byte per character; reg query
# prints only the strings, not the NULs that end them. Read from reg
# export, which writes each character as two bytes.
list_bytes() {
  run_wine reg export "$1" 'C:\e2e\export.reg' /y >/dev/null || { echo "no export"; return; }
  parsers list-bytes "$WORK/export.reg"
}
