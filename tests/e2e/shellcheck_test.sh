#!/usr/bin/env bash
# Runs shellcheck over the harness and the scripts. A file with a #! line is a
# program, checked with every file it sources, in its context (-a -x): the
# variables declared in wine_lib.sh are known in the case files that use
# them. A file without one is only sourced, and must be by some program,
# or nothing would check it.
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top" || exit 2
programs=() rc=0
for file in tests/e2e/*.sh scripts/*.sh; do
  if [ "$(head -c 2 "$file")" = '#!' ]; then
    programs+=("$file")
  elif ! grep -qE "^[^#]*source \"[^\"]*/$(basename "$file")\"" tests/e2e/*.sh scripts/*.sh; then
    echo "FAIL: $file has no #! line and no program sources it: shellcheck never sees it"
    rc=1
  fi
done
shellcheck -x -a -P SCRIPTDIR -P tests/e2e "${programs[@]}" || rc=1
[ "$rc" = 0 ] && echo "shellcheck: ${#programs[@]} programs and what they source, clean"
exit "$rc"
