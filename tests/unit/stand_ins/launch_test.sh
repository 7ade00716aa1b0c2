#!/usr/bin/env bash
# open starts a bundle's executable detached, and the demo application quits
# when asked unless the state says it stays; killall records Dock restarts;
# each refuses what it cannot do.
source "$(dirname -- "$0")/testlib.sh"
export MAROVANE_DEMO_APP_SECONDS=60

# wait_for <seconds> <command...>: true once the command succeeds.
wait_for() {
  local tries=$(($1 * 10))
  shift
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
alive() { kill -0 "$1" 2>/dev/null; }
dead() { ! alive "$1"; }

package --version 1.6.0 --output "$ROOT/Apps dir" --size 0 --files 0 --bundle-only
BUNDLE="$ROOT/Apps dir/Marovane.app"

begin open_then_quit
run "$TOOLS/open" "$BUNDLE"
expect_rc 0
wait_for 10 test -s "$MAROVANE_STANDIN_STATE/launched.log" || fail "the application did not start"
IFS=$'\t' read -r version pid where <"$MAROVANE_STANDIN_STATE/launched.log"
expect_eq "$version" "1.6.0" "launched version"
expect_eq "$where" "$BUNDLE" "launched bundle"
[ -f "$MAROVANE_STANDIN_STATE/running/$pid" ] || fail "no running record for $pid"
alive "$pid" || fail "the application is not running"
# Asked to quit while fail/quit exists, it stays; then it quits, noting that
# its bundle was still in place.
mkdir -p "$MAROVANE_STANDIN_STATE/fail"
: >"$MAROVANE_STANDIN_STATE/fail/quit"
kill -TERM "$pid"
sleep 0.5
alive "$pid" || fail "the application quit although fail/quit exists"
rm -f "$MAROVANE_STANDIN_STATE/fail/quit"
kill -TERM "$pid"
wait_for 10 dead "$pid" || fail "the application did not quit"
expect_eq "$(cat "$MAROVANE_STANDIN_STATE/quit.log")" "1.6.0"$'\t'"$pid"$'\tintact' "quit log"

begin killall_dock_is_recorded
run "$TOOLS/killall" Dock
expect_rc 0
run "$TOOLS/killall" Dock
expect_eq "$(cat "$MAROVANE_STANDIN_STATE/killall.log")" $'Dock\nDock' "killall log"
expect_eq "$(grep -c -x $'killall\tDock' "$MAROVANE_STANDIN_STATE/calls.log")" 2 "logged calls"

begin killall_by_executable_name
"$TOOLS/open" "$BUNDLE"
wait_for 10 test -s "$MAROVANE_STANDIN_STATE/launched.log" || fail "the application did not start"
IFS=$'\t' read -r version pid where <"$MAROVANE_STANDIN_STATE/launched.log"
run "$TOOLS/killall" Marovane
expect_rc 0
wait_for 10 dead "$pid" || fail "killall did not end the application"
run "$TOOLS/killall" Marovane
expect_rc 1
expect_err_has "No matching processes"

begin refusals
mkdir -p "$ROOT/Empty.app" "$ROOT/NoExec.app/Contents/MacOS"
printf '#!/bin/sh\n' >"$ROOT/NoExec.app/Contents/MacOS/NoExec"
while IFS='|' read -r name tool args; do
  IFS=$'\x1f' read -r -a argv <<<"${args//;/$'\x1f'}"
  CURRENT="refusals: $name"
  run "$TOOLS/$tool" "${argv[@]}"
  expect_refused
done <<EOF_CASES
open without a bundle|open|
open of a missing bundle|open|$ROOT/Missing.app
open of a bundle without executable|open|$ROOT/Empty.app
open of a non-executable program|open|$ROOT/NoExec.app
open of a plain folder|open|$ROOT/home
open with an option|open|-a;Marovane
killall without a name|killall|
killall with an option|killall|-z;Dock
killall of something not running|killall|Finder
EOF_CASES
CURRENT=refusals
[ -e "$MAROVANE_STANDIN_STATE/launched.log" ] && fail "a refused open started something"

begin fail_switches
MAROVANE_STANDIN_FAIL="open,killall" run "$TOOLS/open" "$BUNDLE"
expect_refused
MAROVANE_STANDIN_FAIL="open,killall" run "$TOOLS/killall" Dock
expect_refused
[ -e "$MAROVANE_STANDIN_STATE/killall.log" ] && fail "a refused killall was recorded"
sleep 0.3
[ -e "$MAROVANE_STANDIN_STATE/launched.log" ] && fail "a refused open started something"

finish
