#!/usr/bin/env bash
# Every case runs: each case_ function of the case files is listed in
# E2E_CASES (tests/e2e/CMakeLists.txt), or says on its own line that it is
# no case ("# not a case"), and each listed case has its function; each
# flavour that runs every case has a test of each, and one that runs
# chosen cases only (win32 under the emulation) runs listed ones.
#
#   case_list_test.sh CASES FLAVOUR=every|chosen:CASES...
#
# CASES comma separated, as CTest hands them over.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
listed=",$1,"
shift
rc=0
say() { echo "FAIL: $*"; rc=1; }

defined=,
while IFS= read -r line; do
  name=${line%%(*} name=${name#case_}
  [[ $line == *'# not a case'* ]] && continue
  defined+="$name,"
  [[ $listed == *",$name,"* ]] ||
    say "case_$name is in no E2E_CASES of tests/e2e/CMakeLists.txt, so it never runs (or mark its line '# not a case')"
done < <(grep -hE '^case_[A-Za-z0-9_]+ *\(\)' "$here"/cases_*.sh)

declare -A seen
for name in ${listed//,/ }; do
  [ -z "${seen[$name]:-}" ] || say "$name is in E2E_CASES twice"
  seen[$name]=1
  [[ $defined == *",$name,"* ]] || say "$name is in E2E_CASES, but no case file defines case_$name"
done

[ "$#" -gt 0 ] || say "no flavour runs the cases"
for arg in "$@"; do
  flavour=${arg%%=*} how=${arg#*=}
  runs=",${how#*:}," how=${how%%:*}
  for name in ${listed//,/ }; do
    [ "$how" != every ] || [[ $runs == *",$name,"* ]] || say "$flavour runs every case, but not $name"
  done
  for name in ${runs//,/ }; do
    [[ $listed == *",$name,"* ]] || say "$flavour runs $name, which is in no E2E_CASES"
  done
done
if [ "$rc" = 0 ]; then
  summary=
  for arg in "$@"; do
    how=${arg#*=}
    summary+="${summary:+, }${arg%%=*} runs ${how%%:*}"
  done
  echo "case list: every case is in E2E_CASES; $summary"
fi
exit "$rc"
