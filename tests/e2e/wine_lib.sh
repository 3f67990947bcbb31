# shellcheck shell=bash
# What the end-to-end cases, the demo and the benchmark share: a throwaway
# Wine prefix with the null display driver, a work folder C:\e2e in it, the
# settings store seeded with Wine's own reg tool the way the main
# application leaves it, a run of qva.exe with Wine's traces, and readers
# for what the run changed. tests/e2e/README.md is the way in.
#
# This file chooses the flavour, sets Wine's environment and the locale,
# declares every variable that more than one file uses (but the flavour's
# choice, which flavour.sh sets and names), and loads the rest, a file a
# concern:
#   lanes.sh      the lane's prefix, its Wine server and its processes
#   starts.sh     starting a Windows program: its bounds, the retries of
#                 the harness's own programs, harness failures
#   checks.sh     a case's checks (expect_eq, todo_wine_eq, expect_file_gone,
#                 fail)
#   seed.sh       the seed a case starts from, and its marker
#   store.sh      readers of the settings store
#   traces.sh     readers of Wine's traces, of the stand-ins' logs and of
#                 initialisation files
#   stand_ins.sh  the stand-in tools a case puts in place
#   evidence.sh   what a case leaves to explain a failure, and its times
# The programs that parse text (.reg files, the relay trace, initialisation
# files) are parsers.py, with tests of their own (parsers_test.py).
#
# Source it with QVA_E2E_PREFIX (the prefix) set. The flavour (flavour.sh)
# is QVA_WINE_ARCH, or else the product's (QVA_FLAVOUR_WANT=native: one
# that runs without the emulation); QVA_WIN_BUILD (the folder holding
# qva.exe and the stand-in tools) defaults to its build.
: "${QVA_E2E_PREFIX:?QVA_E2E_PREFIX names the throwaway prefix}"
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=flavour.sh
source "$e2e_dir/flavour.sh"
choose_flavours "${QVA_FLAVOUR_WANT:-one}" || exit 2
flavour=${flavours%% *}
use_flavour "$flavour" || exit 2
: "${QVA_WIN_BUILD:=$flavour_build}"
export WINEPREFIX="$QVA_E2E_PREFIX" WINEDEBUG=-all
# How every Wine program here starts: without the kernel's randomization
# of the address space, which whatever it starts in turn inherits. Each
# Wine process maps Windows' shared user data at the fixed address
# 0x7ffe0000. The 64-bit loader is linked just below it, at 0x7d000000,
# and the kernel starts a 64-bit program's heap up to 1 GiB above its end
# at random; a few starts in ten thousand the heap lies on that address,
# and the start fails: CreateProcess refused, or the program gone at once
# with exit code 1 and "failed to map the shared user data: c0000018" on
# its error stream. Without the randomization the heap starts right after
# the loader, every time.
wine_loader=(setarch -R "$WINELOADER")
export WINEDLLOVERRIDES="mscoree,mshtml="

# One stated locale for everything the harness runs, whatever the host's.
# Wine takes the Windows user's locale, and with it the language of the
# user interface, which decides whether qva.exe types into the 2000
# console, from LC_ALL, whether or not the host has that locale installed
# (and from LANG or LC_MESSAGES where it has). So a host in German would
# run every case in German. The prefix is made in this locale too, and
# the demo and the benchmark run in it. C.UTF-8 is English (United States)
# to Wine (language 0409, ANSI code page 1252, OEM 437) and is installed on
# every Debian; a case that wants another language names it for its run
# (QVA_LOCALE in run_qva). QVA_HOST_LOCALE keeps the host's own, for the
# case that shows that the host's does not reach the programs.
: "${QVA_HOST_LOCALE=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}}"
export QVA_HOST_LOCALE
e2e_locale=C.UTF-8
export LC_ALL=$e2e_locale LANG=$e2e_locale

# parsers ARG...: parsers.py, in Debian's own Python (scripts/deps.sh
# installs it): a python3 found first on the PATH may be a version
# manager's, whose every start costs a fifth of a second, and the waits
# look at the lane's processes ten times a second.
parsers() { /usr/bin/python3 -I -S "$e2e_dir/parsers.py" "$@"; }

# --- What more than one file uses ---------------------------------------
# The machine, as a case sees it.
DRIVE="$WINEPREFIX/drive_c"
WORK="$DRIVE/e2e"                       # C:\e2e
STORE='HKCU\Software\VB and VBA Program Settings'
ROOT="$STORE\\qv"
SETTINGS="$ROOT\\Settings"
SAVED="$ROOT\\XP"
SEED_KEY="$STORE\\qva-e2e-seed"         # the seed's marker, beside qv
MACHINE='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management'
MACHINE_LIST='C:\machine.sys 16 32'     # what the machine held before the run
SHELL_FOLDERS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
# Where the shell (CSIDL_STARTUP) takes the user's Startup folder from.
USER_SHELL_FOLDERS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
# The setting most cases store, and the saved paging-file list of the XP
# and 2000 jobs, which cases of several files seed and look for.
startup_folder='StartupFolder=C:\e2e\Startup'
# shellcheck disable=SC2034  # only the case files use it
saved_list='C:\pagefile.sys 384 768\0D:\pagefile.sys 0 0'

# The shell that runs the case (or the demo, or the benchmark): the only
# one that imports the seed. e2e.sh runs each case in a shell of its own
# and sets the others; outside a case they stay empty.
case_shell=$$
case_name=
case_output=        # the file that holds what the case says until its verdict
case_evidence=      # the case's folder of evidence (evidence.sh)
evidence_lane=      # the lane's folder of evidence
failures=0          # the case's failed checks
qva_rc=             # the exit code of the latest run_qva
# The case's own programs that outlast a run of qva.exe (a file holder), a
# pattern of their names that settle does not wait for; fresh clears it.
outlasting=
# No Windows program runs for more than wine_limit seconds, 3 minutes,
# unless its caller gives it another (starts.sh says why).
wine_limit=180
# Where the time goes: each Wine program that the harness or a case starts
# is a line "NAME<TAB>SECONDS" in the case's file under build/native/
# e2e-times/FLAVOUR/ (e2e.sh adds the case's own wall time and CPU
# seconds); scripts/times.sh prints them as a table.
times_dir="$(dirname "$QVA_E2E_PREFIX")/e2e-times/$flavour${QVA_E2E_LANE:+-$QVA_E2E_LANE}"
times_file=
# The seed's state: the latest import's marker and how many the case made.
seed_marker=
seed_count=0
# What crosses from one shell to another goes through files in the work
# folder: a pipe's last part, a command substitution and a background
# start each run in a shell of their own.
seed_pending="$WORK/seed-pending.reg"   # the seed that waits to go in
seed_pending_what="$seed_pending.what"  # what its pieces are, a line each
held_marker="$WORK/seed-marker.txt"     # the marker the latest export held
qv_export="$WORK/qv-export.txt"         # the export's lines that reads take

# shellcheck source=evidence.sh
source "$e2e_dir/evidence.sh"
# shellcheck source=checks.sh
source "$e2e_dir/checks.sh"
# shellcheck source=lanes.sh
source "$e2e_dir/lanes.sh"
# shellcheck source=starts.sh
source "$e2e_dir/starts.sh"
# shellcheck source=seed.sh
source "$e2e_dir/seed.sh"
# shellcheck source=store.sh
source "$e2e_dir/store.sh"
# shellcheck source=traces.sh
source "$e2e_dir/traces.sh"
# shellcheck source=stand_ins.sh
source "$e2e_dir/stand_ins.sh"

# Outside a case (the demo, the benchmark, a lane's teardown) the harness's
# failures go to a file beside the prefix: one that an earlier run left
# unsaid is none of this one's.
rm -f "$QVA_E2E_PREFIX.harness"
