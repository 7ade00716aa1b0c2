# Applications started by open. Sourced after common.sh.
#
# "$STATE/running/<pid>" holds two lines: the bundle's path and its executable's
# path. A record counts only while that process lives and still runs that
# executable (so a reused process id is never signalled). The installer reads
# the same records to find a Marovane running from the bundle it replaces.

RUNNING="$STATE/running"

# live_pids [-exe <executable name>]: pids of live recorded applications, all
# of them or those whose executable is called <executable name>. Stale records
# are removed on the way.
live_pids() {
  local name="" f pid bundle exe cmdline
  if [ "${1:-}" = -exe ]; then
    name=${2:-}
  fi
  [ -d "$RUNNING" ] || return 0
  for f in "$RUNNING"/*; do
    [ -f "$f" ] || continue
    pid=${f##*/}
    { IFS= read -r bundle && IFS= read -r exe; } <"$f" || { rm -f -- "$f"; continue; }
    cmdline=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null) || cmdline=""
    if ! printf '%s\n' "$cmdline" | grep -qxF -- "$exe"; then
      rm -f -- "$f"
      continue
    fi
    if [ -n "$name" ] && [ "$(basename -- "$exe")" != "$name" ]; then
      continue
    fi
    printf '%s\n' "$pid"
  done
}
