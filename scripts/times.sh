#!/usr/bin/env bash
# Where the end-to-end run's time went: the table of the last run's cases,
# a line per case and lane, from what the harness wrote under
# build/native/e2e-times/ (a file per case: each Wine program it started
# and how long that took, its wall time and processor time), and the
# harness's retries. With "markdown", the table as the testing page keeps
# it.
#
#   scripts/times.sh [markdown]
#
# Columns: the case's wall time; the harness's own Wine programs (reg,
# attrib, short_path) and their seconds in all; every other start (qva.exe
# and qvstage.exe, each log-on that starts them, what a case starts
# itself, and in a setup's line the prefix's wineboot) and their seconds;
# the processor seconds of what the case waited for; the retries it made.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/native/e2e-times
form=${1:-text}
[ -d "$dir" ] || { echo "no times yet: run scripts/test.sh first" >&2; exit 1; }

for lane_dir in "$dir"/*/; do
  lane=$(basename "$lane_dir")
  for file in "$lane_dir"*.tsv; do
    [ -e "$file" ] || continue
    case_name=$(basename "$file" .tsv)
    retries=$(grep -c "^$case_name: retried:" "$lane_dir/retries.log" 2>/dev/null || true)
    awk -F'\t' -v c="$case_name" -v f="$lane" -v r="${retries:-0}" '
      $1 == "case" { wall = $2 / 1e6; next }
      $1 == "cpu" { cpu = $2 / 1e6; next }
      $1 ~ /^(reg|attrib|short_path)(\.exe)?$/ { hn++; hs += $2 / 1e6; next }
      { pn++; ps += $2 / 1e6 }
      END { if (wall != "") printf "%s\t%s\t%.1f\t%d\t%.1f\t%d\t%.1f\t%.1f\t%d\n",
                                   c, f, wall, hn, hs, pn, ps, cpu, r }' "$file"
  done
done | LC_ALL=C sort > "$dir/table.tsv"

run_line=
[ -f "$dir/run.txt" ] && run_line=$(cat "$dir/run.txt")

if [ "$form" = markdown ]; then
  [ -n "$run_line" ] && echo "$run_line" && echo
  echo '| Case | Lane | Wall s | Harness programs | Their s | Programs under test | Their s | CPU s | Retries |'
  echo '|---|---|---:|---:|---:|---:|---:|---:|---:|'
  awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7, $8, $9 }' "$dir/table.tsv"
else
  [ -n "$run_line" ] && echo "$run_line"
  printf '%-46s %-7s %7s %6s %7s %6s %7s %7s %3s\n' case lane wall harness secs tested secs cpu rty
  awk -F'\t' '{ printf "%-46s %-7s %7s %6s %7s %6s %7s %7s %3s\n", $1, $2, $3, $4, $5, $6, $7, $8, $9 }' "$dir/table.tsv"
fi
# Totals per lane (its setup and cases one after the other), and the
# retries.
[ "$form" = markdown ] && echo
awk -F'\t' '{ w[$2] += $3; h[$2] += $4; hs[$2] += $5; p[$2] += $6; c[$2] += $8; r += $9; n[$2]++ }
  END {
    for (f in w) printf "%s: %d cases and its setup, %.0f s, %d harness programs (%.0f s), %d programs under test, %.0f CPU s\n", f, n[f] - 1, w[f], h[f], hs[f], p[f], c[f]
    printf "harness retries: %d\n", r
  }' "$dir/table.tsv" | LC_ALL=C sort | { if [ "$form" = markdown ]; then sed 's/^/- /'; else cat; fi; }
