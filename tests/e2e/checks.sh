# shellcheck shell=bash
# A case's checks. Each says what it got where it fails; a check of a state
# that the harness did not make means nothing, so a harness failure noted
# on the way (by a command substitution, a pipe or a background start) ends
# the case first. The expectation is what Windows does; where Wine, which
# runs every case, gives another answer, todo_wine_eq says so, naming
# Windows' answer, as Wine's own tests write todo_wine.

fail() {
  harness_ends_case
  echo "FAIL: $*"; failures=$((failures + 1))
}

expect_eq() {  # WHAT EXPECTED ACTUAL
  harness_ends_case
  if [ "$2" != "$3" ]; then
    fail "$1"
    printf '  expected: %q\n  actual:   %q\n' "$2" "$3"
  fi
}

# todo_wine_eq WHAT WINDOWS WINE ACTUAL: an expectation that holds under
# Wine but not on Windows: passes when ACTUAL is Wine's answer WINE, and
# says so with Windows' answer WINDOWS beside it; fails on anything else,
# Windows' own answer too: then Wine has come to answer as Windows does,
# and the check becomes an expect_eq of WINDOWS.
todo_wine_eq() {
  harness_ends_case
  if [ "$4" = "$2" ]; then
    fail "$1: Wine now gives what Windows gives; make this an expect_eq"
    printf '  Windows and Wine: %q\n' "$2"
  elif [ "$4" != "$3" ]; then
    fail "$1"
    printf '  expected: %q under Wine (Windows gives %q)\n  actual:   %q\n' "$3" "$2" "$4"
  else
    printf 'todo_wine: %s: Wine gives %q, Windows %q\n' "$1" "$3" "$2"
  fi
}

expect_file_gone() { [ ! -e "$1" ] || fail "$2"; }
