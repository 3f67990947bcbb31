#!/usr/bin/env bash
# Runs the real qva.exe under Wine on a sample job, the way the main
# maintenance application leaves one behind, and reports what it changed.
# The job is one of the shipped examples/*.reg, staged with the demo's own
# paths in place of the real machine's.
#
#   scripts/demo.sh [2000|98|me|xp|none|life]     (default: 2000)
#
# 2000: (win2000.reg) the paging-file list comes back and the defragmenter
#       console (a stand-in) is driven to completion, then Windows restarts.
# 98:   (win98.reg) paging back on, the swap file scheduled for deletion,
#       disk checker and defragmenter (stand-ins) run hidden one after the
#       other, then Windows restarts.
# me:   (winme.reg) the same without the disk check, then a shutdown.
# xp:   (winxp.reg) the paging-file list comes back.
# none: (reminder.reg) no version stored; only the reminder box, found and
#       closed here.
# Each example asks for the run's record, which is printed at the end.
# life: the whole life of the 98 job, step by step: qvstage.exe stages it
#       from the prefix's own facts with a real qva.lnk in the user's own
#       Startup folder; wineboot is the log-on that starts qva.exe through
#       it; qva works and asks for the restart, which is the next start
#       (wininit.ini carried out); a second log-on starts nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
job=${1:-2000}
# The Windows that Wine shows qva.exe is the job's, as the run's record
# says (the reminder's job names none: Wine's own).
case "$job" in
  2000) example=win2000.reg windows=win2k ;;
  98) example=win98.reg windows=win98 ;;
  me) example=winme.reg windows=winme ;;
  xp) example=winxp.reg windows=winxp ;;
  none) example=reminder.reg windows= ;;
  life) example='' windows=win98 ;;
  *) echo "usage: $0 [2000|98|me|xp|none|life]"; exit 2 ;;
esac

if [ "${QVA_WINE_NS:-}" != inside ]; then
  scripts/deps.sh
  scripts/build.sh win
fi

export QVA_E2E_PREFIX="$PWD/build/demo-prefix"
# shellcheck source=../tests/e2e/wine_lib.sh
source tests/e2e/wine_lib.sh
# Under the emulation, the rest runs in a namespace of its own.
enter_flavour_namespace "$0" "$@"
# The helpers check what they need themselves.
set +e

echo "== preparing a throwaway Wine prefix (no display)"
echo "demo: $(describe_flavour "$flavour") ($flavour_why)"
ensure_prefix >/dev/null

if [ "$job" = life ]; then
  # shellcheck source=../tests/e2e/cases_life.sh
  source tests/e2e/cases_life.sh
  life_report() {
    echo "  settings store:      $(run_wine reg query "$SETTINGS" 2>/dev/null | tr -d '\r' | grep -c REG_SZ) values under qv\\Settings"
    echo "  start-up shortcut:   $([ -n "${life_link:-}" ] && [ -e "$life_link" ] && echo "present (a shell link, $(stat -c %s "$life_link") bytes)" || echo gone)"
    echo "  old swap file:       $([ -e "$life_windows/win386.swp" ] && echo present || echo gone)"
    echo "  wininit.ini:         $([ -e "$life_windows/wininit.ini" ] && tr -d '\r' < "$life_windows/wininit.ini" | tr '\n' ' ' || echo absent)"
    echo "  wininit.bak:         $([ -e "$life_windows/wininit.bak" ] && tr -d '\r' < "$life_windows/wininit.bak" | tr '\n' ' ' || echo absent)"
  }
  echo "== 1. staging the 98 job with qvstage.exe (Windows 98 as qvstage.exe sees it)"
  echo "   qvstage stage /scandisk /paging /restart /report"
  life_stage win98 /scandisk /paging /restart /report
  # For qva.exe alone: the log-on's own programs run as Wine has them.
  seed_value 'HKCU\Software\Wine\AppDefaults\qva.exe' Version "$windows"
  sed 's/^/   /' "$WORK/stage.out" | tr -d '\r'
  stand_in standin_tool ../windows/Scandskw.exe
  stand_in standin_tool ../windows/Defrag.exe
  echo swap > "$life_windows/win386.swp"
  echo "   stand-in disk checker and defragmenter in C:\\windows; an old swap file C:\\windows\\win386.swp"
  life_report
  echo "== 2. the log-on (wineboot): the shell starts qva.exe from qva.lnk"
  logon 1
  echo "   qva.exe started $(runs_in 1) time(s); restarts asked for: $(restarts_in 1)"
  echo "== 3. what qva did (qvstage record)"
  record=$(run_wine 'C:\e2e\qvstage.exe' record)
  verify_seed "qvstage.exe record"
  tr -d '\r' <<<"$record" | sed 's/^/   /'
  echo "   what the tools saw:"
  log_of tools.log | sed -E 's/^(start|end) [0-9]+( pid [0-9]+)?/\1/; s/^/     /'
  echo "== 4. the next start: the restart qva asked for (wineboot --kill) carried out wininit.ini"
  life_report
  echo "== 5. the next log-on (wineboot again): nothing starts"
  logon 2
  echo "   qva.exe started $(runs_in 2) time(s)"
  life_report
  life_clean
  wine_server -k || true
  [ "$failures" -eq 0 ]
  exit
fi
fresh
[ -z "$windows" ] || wine_version "$windows"

# The stand-in tools wherever the job's Windows folder puts them.
windir='C:\e2e\WINDOWS'
nine_x_tools WINDOWS
printf '[boot]\r\nshell=Explorer.exe\r\n\r\n[386Enh]\r\nPaging=off\r\n' > "$WORK/WINDOWS/System.ini"
if [ "$job" = 2000 ]; then
  windir='C:\e2e\WINNT'
  console_tools
fi
printf '%s\n' "== staging examples/$example (WinDir=$windir, StartupFolder=C:\e2e\Startup)"
stage_example "$example" "WinDir=$windir" 'StartupFolder=C:\e2e\Startup'
flush_seed
[ "$failures" -eq 0 ] || exit 1

report() {
  echo "  settings store:      $(run_wine reg query "$SETTINGS" | tr -d '\r' | grep -c REG_SZ) values under qv\\Settings"
  echo "  start-up shortcut:   $([ -e "$WORK/Startup/qva.lnk" ] && echo present || echo gone)"
  echo "  machine PagingFiles: $(reg_value "$MACHINE" PagingFiles)"
  echo "  saved copy (qv\\XP):  $(key_exists "$SAVED" && reg_value "$SAVED" PagingFiles || echo 'no key')"
  if [ "$job" = 98 ] || [ "$job" = me ]; then
    echo "  System.ini [386Enh]: $(tr -d '\r' < "$WORK/WINDOWS/System.ini" | sed -n '/^\[386Enh\]/,/^\[/p' | grep -v '^\[' | tr '\n' ' ')"
    echo "  wininit.ini:         $([ -e "$WORK/WINDOWS/wininit.ini" ] && tr -d '\r' < "$WORK/WINDOWS/wininit.ini" | tr '\n' ' ' || echo absent)"
  fi
}

echo "== before the run"
report
echo "== running qva.exe"
[ "$job" = none ] && close_boxes
STANDIN_LOG='C:\e2e\tools.log' STANDIN_MS=2000 MMC_DONE_MS=2000 run_qva 300
echo "== after the run"
report
if [ -e "$WORK/tools.log" ]; then
  echo "  what the tools saw:"
  log_of tools.log | sed -E 's/^(start|end|window|complete|exit) [0-9]+( pid [0-9]+)?/\1/; s/^/    /'
fi
if [ -e "$WORK/box.log" ]; then
  echo "  message box:"
  log_of box.log | grep -E '^box|text=.' |
    sed -E 's/^child class=Button .*text=/button=/; s/^child class=[A-Za-z]+ id=[0-9]+ icon=[01] //; s/^/    /'
fi
# The examples ask for the run's record: what qva itself says it did.
echo "  the run's record (qv\\LastRun):"
run_wine reg query "$ROOT\\LastRun" | tr -d '\r' |
  sed -nE 's/^\s+(\S+)\s+REG_SZ\s*(.*)$/    \1: \2/p'
case "$(session_end)" in
  restart) echo "  closing action:      forced restart (ExitWindowsEx, EWX_REBOOT | EWX_FORCE)" ;;
  shutdown) echo "  closing action:      forced shutdown (ExitWindowsEx, EWX_SHUTDOWN | EWX_FORCE)" ;;
  none) echo "  closing action:      no end of the session" ;;
  *) echo "  closing action:      $(session_end)" ;;
esac
wine_server -k || true
