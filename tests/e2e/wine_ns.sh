#!/usr/bin/env bash
# A place where 32-bit Linux programs (the 32-bit Wine) run under QEMU's
# user-mode emulation, on a host whose kernel runs no 32-bit code: a private
# user namespace with its own mounts and process ids, a binfmt_misc of its
# own mounted there, and i386 ELF files handed to the emulator in it.
# Nothing is registered machine-wide: outside, the 32-bit loader still fails
# with "Exec format error". Every process started in a namespace ends with
# it, so a hung run leaves nothing behind.
#
#   wine_ns.sh run COMMAND [ARG...]     runs COMMAND in a namespace of its
#                                       own, which ends with it
#   wine_ns.sh hold PIDFILE WATCHED     makes a namespace that stays, writes
#                                       the process id to enter it by to
#                                       PIDFILE and returns; the namespace
#                                       ends when process WATCHED does, or
#                                       at `wine_ns.sh end PIDFILE`
#   wine_ns.sh join PIDFILE COMMAND [ARG...]
#                                       runs COMMAND in that namespace
#   wine_ns.sh end PIDFILE              ends it, and everything in it
#
# On the way out of a namespace of its own, or at `end`, the Wine server of
# WINEPREFIX (if any) is asked to end first, so that it saves the registry.
# QVA_QEMU_I386 names the emulator (default /usr/bin/qemu-i386-static).
# Exits with the command's status, or 3 (after one line on standard error)
# when no namespace can be made or entered.
set -u
qemu=${QVA_QEMU_I386:-/usr/bin/qemu-i386-static}
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")

# Inside a new namespace, as its first process: the emulator registered.
register() {
  local bm=/proc/sys/fs/binfmt_misc
  mount -t binfmt_misc binfmt_misc "$bm" 2>/dev/null ||
    { echo "the kernel allows no binfmt_misc of a user namespace's own" >&2; return 3; }
  # ELF, 32-bit, little-endian, executable or shared object, machine 3
  # (i386); F: the emulator is opened now, whatever the mounts become.
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf ':qemu-i386:M::%s:%s:%s:F' "$magic" "$mask" "$qemu" > "$bm/register" 2>/dev/null ||
    { echo "i386 programs could not be handed to $qemu" >&2; return 3; }
}

end_server() {
  if [ -n "${WINESERVER:-}" ] && [ -n "${WINEPREFIX:-}" ]; then
    "$WINESERVER" -k 2>/dev/null
    timeout 30 "$WINESERVER" -w 2>/dev/null
  fi
}

can_unshare() {
  [ -x "$qemu" ] || { echo "no emulator at $qemu (scripts/deps.sh installs qemu-user-static)" >&2; exit 3; }
  command -v unshare >/dev/null || { echo "no unshare on this host" >&2; exit 3; }
}

new_namespace() {  # MODE ARG...: unshare, running this script in MODE
  can_unshare
  unshare --user --map-root-user --mount --pid --fork --mount-proc \
    --kill-child bash "$self" "$@"
}

mode=${1:-}
shift
case "$mode" in
  run)
    # unshare ignores the polite signals while it waits for the namespace;
    # passed on as a kill, they end everything in it.
    new_namespace inside-run "$@" &
    ns=$!
    trap 'kill -KILL "$ns" 2>/dev/null' TERM INT HUP
    wait "$ns"
    rc=$?
    # A signal ends the wait early: wait for the namespace itself.
    while kill -0 "$ns" 2>/dev/null; do wait "$ns"; rc=$?; done
    exit "$rc" ;;
  inside-run)
    register || exit 3
    "$@"
    rc=$?
    end_server
    exit "$rc" ;;
  hold)
    pidfile=$1 watched=$2
    rm -f "$pidfile"
    ready=$(mktemp)
    # Detached from the caller's output, which its caller may wait on.
    setsid bash "$self" new-hold "$ready" </dev/null >/dev/null 2>"$ready.err" &
    for _ in $(seq 100); do [ -s "$ready" ] && break; sleep 0.1; done
    read -r state ns < "$ready"
    if [ "$state" != ready ]; then
      cat "$ready.err" >&2
      [ -s "$ready.err" ] || echo "the namespace did not come up" >&2
      pkill -KILL -s "$!" 2>/dev/null
      rm -f "$ready" "$ready.err"
      exit 3
    fi
    rm -f "$ready" "$ready.err"
    # The namespace's first process, as this side sees it: what to enter.
    inner=$(pgrep -P "$ns")
    echo "$inner $ns" > "$pidfile"
    # Ends the namespace with the process it serves.
    # shellcheck disable=SC2016  # the inner shell's own arguments
    setsid bash -c 'while kill -0 "$0" && kill -0 "$1"; do sleep 2; done
                    kill -KILL "$1"' "$watched" "$ns" </dev/null >/dev/null 2>&1 &
    exit 0 ;;
  new-hold)
    # unshare's own process id is the handle that ends the namespace.
    ready=$1
    can_unshare
    exec bash -c 'echo "$$" > "$0.pid"; exec "$@"' "$ready" \
      unshare --user --map-root-user --mount --pid --fork --mount-proc \
      --kill-child bash "$self" inside-hold "$ready" ;;
  inside-hold)
    ready=$1
    register || exit 3
    echo "ready $(cat "$ready.pid")" > "$ready"
    rm -f "$ready.pid"
    # The namespace lasts as long as its first process.
    while :; do sleep 3600; done ;;
  join)
    pidfile=$1
    shift
    if ! read -r inner _ < "$pidfile" 2>/dev/null || [ -z "$inner" ]; then
      echo "no namespace recorded in $pidfile" >&2; exit 3
    fi
    exec nsenter --target "$inner" --user --mount --pid --preserve-credentials \
      --wd="$PWD" -- "$@" ;;
  end)
    pidfile=$1
    [ -f "$pidfile" ] && read -r inner ns < "$pidfile" || exit 0
    if [ -n "${WINESERVER:-}" ]; then
      nsenter --target "$inner" --user --mount --pid --preserve-credentials \
        -- bash "$self" inside-end 2>/dev/null
    fi
    kill -KILL "$ns" 2>/dev/null
    rm -f "$pidfile"
    exit 0 ;;
  inside-end) end_server; exit 0 ;;
  *) echo "usage: wine_ns.sh run|hold|join|end ..." >&2; exit 2 ;;
esac
