# shellcheck shell=bash
# The lane: its prefix, its Wine server and the processes of its Windows
# programs. A lane runs its cases one at a time on one prefix and one
# server; lanes run side by side, and a lane outside a namespace sees the
# processes of every other lane too, so every look here is at this lane's
# prefix alone.
#
# Every start of the server also starts Wine's own processes (services,
# devices, plug and play): a second or so natively, ten to forty seconds of
# emulated start-up, and under the emulation they were seen not to end by
# themselves. So each lane keeps its server up (wineserver -p, started by
# its first case) until its teardown (under the emulation in the lane's
# namespace, flavour.sh), and Wine's own processes with it. A case ends
# its programs instead of the server, and waits for them instead of for
# the server's end.

# Wine's own processes, which a server kept up keeps.
wine_own='\\(services|winedevice|plugplay|svchost|explorer|rpcss)[.]exe'
# lane_processes PATTERN [EXCEPT]: the Unix processes whose command line
# matches PATTERN (an extended regular expression, any case), and not
# EXCEPT, and that belong to this lane's prefix: their environment names
# it. No program is started for a look, as the waits below look ten times
# a second.
lane_processes() {
  local dir command variable
  local -a words
  shopt -s nocasematch
  for dir in /proc/[0-9]*; do
    mapfile -d '' -t words 2>/dev/null < "$dir/cmdline" || continue
    printf -v command '%s ' "${words[@]}"
    [[ $command =~ $1 ]] || continue
    [ -n "${2:-}" ] && [[ $command =~ $2 ]] && continue
    mapfile -d '' -t words 2>/dev/null < "$dir/environ" || continue
    for variable in "${words[@]}"; do
      [ "$variable" = "WINEPREFIX=$WINEPREFIX" ] && { echo "${dir#/proc/}"; break; }
    done
  done
  shopt -u nocasematch
}
# The Unix processes of the lane's Windows programs other than Wine's own.
programs() { lane_processes '[.]exe' "$wine_own"; }
# programs_named PID...: "PID COMMAND" each, comma separated, for the
# events.
programs_named() {
  local pid
  for pid in "$@"; do
    printf '%s %s, ' "$pid" "$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | sed 's/ *$//')"
  done | sed 's/, $//'
}
# Ends every Windows program but Wine's own, and waits until they are gone.
end_programs() {
  local pids tenths=100
  mapfile -t pids < <(programs)
  [ "${#pids[@]}" -gt 0 ] && event "ending programs: $(programs_named "${pids[@]}")"
  [ "${#pids[@]}" -gt 0 ] && kill -KILL "${pids[@]}" 2>/dev/null
  while [ -n "$(programs)" ] && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
}
# lane_programs_now: the lane's Windows programs as a program under test
# starts, for the evidence.
lane_programs_now() {
  [ -n "$case_evidence" ] || return 0
  local pids
  mapfile -t pids < <(programs)
  programs_named "${pids[@]}" | tr ',' '\n' | sed 's/^ //' | keep_evidence programs.txt
}
# Waits, at most 60 s, until whatever qva.exe's run set going has ended:
# every program of the lane but Wine's own and those the case keeps going
# through the run.
settle() {
  local tenths=600
  while [ -n "$(lane_processes '[.]exe' "$wine_own${outlasting:+|$outlasting}")" ] &&
        [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
}
# The end of a case: nothing of it goes on into the next.
end_case() {
  end_programs
}

# wine_server ARG...: a wineserver command for the lane's server (-p: up
# until asked to end, started if it is not up; -k: ended), said in the
# events with the server's processes before and after.
wine_server() {
  local before rc
  [ -z "$evidence_lane" ] || before=$(server_pids)
  "$WINESERVER" "$@" </dev/null >/dev/null 2>&1
  rc=$?
  [ -z "$evidence_lane" ] || event "server: wineserver $* ($rc): server ${before:-none} before, $(server_pids | sed 's/^$/none/') after"
  return "$rc"
}
# wait_server_end [LIMIT]: waits for the server to end, at most LIMIT
# seconds (default 60), and ends it (which saves the registry) when it has
# not: no wait for it is unbounded.
wait_server_end() {
  event "server: waiting for its end"
  timeout "${1:-60}" "$WINESERVER" -w 2>/dev/null && { event "server: ended"; return; }
  wine_server -k
  timeout 10 "$WINESERVER" -w 2>/dev/null
  event "server: ended after wineserver -k ($?)"
}
# Under the emulation, in the lane's namespace: every Wine process ends,
# whatever it waits for.
end_every_wine_process() {
  [ "${QVA_WINE_NS:-}" = inside ] && pkill -KILL -f "$WINELOADER|$WINESERVER"
}
# end_server: the lane's server and its programs end: the server is asked
# first, which saves the registry (what a case seeded, or what qva.exe's
# run left there, stays), and under the emulation whatever is left of it
# is ended.
end_server() {
  wine_server -k
  wait_server_end 30
  end_every_wine_process
}
# A new server, and none of the old one's programs.
new_server() {
  end_server
  wine_server -p
}

# The calls of Wine's relay trace, those whose arguments no outcome under
# Wine shows (see relay_calls).
relay_include='MessageBoxA;LookupPrivilegeValueA;WritePrivateProfileStringA;MsgWaitForMultipleObjects;VarCyFromStr;VarBoolFromStr;AdjustTokenPrivileges;OpenProcessToken'

make_prefix() {
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  # In a 64-bit prefix wineboot also complains about syswow64's rundll32
  # where no 32-bit code runs; the prefix is sound all the same.
  local started=$SECONDS rc=0
  bounded wineboot -i >/dev/null 2>&1 || rc=$?
  if ran_out "$started" || { [ "$rc" != 0 ] && [ ! -f "$WINEPREFIX/system.reg" ]; }; then
    # As in run_wine: the prefix is made once more, on a new server.
    retried "wineboot -i" "$(ran_out "$started" && echo "no end within ${wine_limit}s" || echo "ended with $rc and made no registry")"
    end_server
    rm -rf "$WINEPREFIX"
    rc=0
    bounded wineboot -i >/dev/null 2>&1 || rc=$?
  fi
  [ "$rc" = 0 ] || [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot failed"; exit 1; }
  # The null display driver; Wine's relay trace, limited to the calls
  # whose arguments no outcome under Wine shows (see relay_calls); no
  # debugger: Wine's own desktop program crashes under the emulation at
  # every start of the server, which would start Wine's debugger each
  # time, to stay for good, and with an empty debugger command none starts,
  # and a crashed program just ends. One import.
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="null"\r\n'
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Debug]\r\n"RelayInclude"="%s"\r\n' "$relay_include"
    printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"Debugger"=""\r\n'
    # Wine's own services that start with every session (the event log,
    # the mount manager, the network and plug-and-play drivers, each in a
    # process of its own) start when a program asks for them instead: a
    # session's end (qva.exe's restart) ends them, and under the emulation
    # their start at the next Wine program took 15 to 35 s. Neither program
    # asks for them; drives come from the prefix's dosdevices all the same.
    local service
    for service in Eventlog MountMgr NDIS nsiproxy PlugPlay; do
      printf '\r\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\%s]\r\n"Start"=dword:00000003\r\n' "$service"
    done
  } > "$DRIVE/prefix.reg"
  run_wine reg import 'C:\prefix.reg' >/dev/null ||
    { echo "the prefix's settings (display driver, relay trace) could not be made"; exit 1; }
  rm -f "$DRIVE/prefix.reg"
  # The lane's first case starts the server it keeps.
  wine_server -k
  wait_server_end
  echo "prefix ready: $WINEPREFIX"
}

# The prefix as it stands when it is of this flavour; a new one otherwise.
ensure_prefix() {
  grep -qx "#arch=$WINEARCH" "$WINEPREFIX/system.reg" 2>/dev/null || make_prefix
}
