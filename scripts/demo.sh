#!/usr/bin/env bash
# Runs the real qva.exe under Wine on a sample job, the way the main
# maintenance application leaves one behind, and reports what it changed.
# The job is one of the shipped examples/*.reg, staged with the demo's own
# paths in place of the real machine's.
#
#   scripts/demo.sh [2000|98|me|xp|none]     (default: 2000)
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
set -euo pipefail
cd "$(dirname "$0")/.."
job=${1:-2000}
case "$job" in
  2000) example=win2000.reg ;;
  98) example=win98.reg ;;
  me) example=winme.reg ;;
  xp) example=winxp.reg ;;
  none) example=reminder.reg ;;
  *) echo "usage: $0 [2000|98|me|xp|none]"; exit 2 ;;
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
fresh

# The stand-in tools wherever the job's Windows folder puts them.
windir='C:\e2e\WINDOWS'
nine_x_tools WINDOWS
printf '[boot]\r\nshell=Explorer.exe\r\n\r\n[386Enh]\r\nPaging=off\r\n' > "$WORK/WINDOWS/System.ini"
if [ "$job" = 2000 ]; then
  windir='C:\e2e\WINNT'
  console_tools
fi
echo "== staging examples/$example (WinDir=$windir, StartupFolder=C:\e2e\Startup)"
stage_example "$example" "WinDir=$windir" 'StartupFolder=C:\e2e\Startup'
[ "$failures" -eq 0 ] || exit 1

report() {
  echo "  settings store:      $(w reg query "$SETTINGS" | tr -d '\r' | grep -c REG_SZ) values under qv\\Settings"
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
w reg query "$ROOT\\LastRun" | tr -d '\r' |
  sed -nE 's/^\s+(\S+)\s+REG_SZ\s*(.*)$/    \1: \2/p'
case "$(session_end)" in
  restart) echo "  closing action:      forced restart (ExitWindowsEx, EWX_REBOOT | EWX_FORCE)" ;;
  shutdown) echo "  closing action:      forced shutdown (ExitWindowsEx, EWX_SHUTDOWN | EWX_FORCE)" ;;
  none) echo "  closing action:      no end of the session" ;;
  *) echo "  closing action:      $(session_end)" ;;
esac
ws -k || true
