# Shared by every stand-in tool. Sourced, never run.
#
# State folder: $MAROVANE_STANDIN_STATE if set, else "$HOME/.marovane-stand-ins".
# Everything the tools remember lives there:
#
#   calls.log         one line per invocation of any tool, written before the tool
#                     looks at its arguments (so refused invocations are listed too):
#                     the tool's name, then each argument, separated by one TAB.
#                     Inside a field "\" is written "\\", TAB "\t", line feed "\n",
#                     carriage return "\r". Example line for a Dock restart:
#                     killall<TAB>Dock
#   attached/*.record disk images that hdiutil considers attached (see hdiutil)
#   defaults/<domain>/<key>.array|.value
#                     the defaults store (see defaults)
#   killall.log       one line per process name that killall signalled ("Dock")
#   running/<pid>     applications started by open (see open); the installer
#                     finds a Marovane running from the bundle it replaces here
#   launched.log      written by the demo application itself when it starts
#   quit.log          written by the demo application as it quits when asked:
#                     its version, its pid and "intact" when its own bundle was
#                     still in place then, else "replaced", separated by TABs
#   fail/<switch>     test switch: while this file exists the named operation fails
#                     (switches: hdiutil-attach, hdiutil-detach, codesign, ditto,
#                     defaults-read, defaults-write, killall, open). A
#                     non-empty file's first line is the message written to stderr.
#                     fail/quit (a file only): a running demo application asked
#                     to quit stays (as one whose user never answers its save
#                     prompt).
#                     The same switches can be given in the environment as a list
#                     separated by spaces or commas: MAROVANE_STANDIN_FAIL="ditto".
#                     MAROVANE_STANDIN_FAIL_DEFAULTS_WRITE=1 equals "defaults-write".
#   delay/<switch>    test switch: the named operation sleeps this many seconds
#                     (the file's first line) after doing its work, before it exits
#                     (hdiutil-attach-start: before attach reads the image;
#                     hdiutil-helper: the longest attach's helper lingers);
#                     or env MAROVANE_STANDIN_DELAY_<SWITCH> with "-" as "_" and
#                     upper case (MAROVANE_STANDIN_DELAY_DITTO=2).
#                     delay/quit: a running demo application asked to quit
#                     takes this many seconds first (files only, no variable).

set -u
export LC_ALL=C

# Every tool runs once per step of the installer, several before its window
# shows anything: the common path below starts no other process.

STANDIN_TOOL=${STANDIN_TOOL:-${0##*/}}

# die <message...>: the message on stderr and exit 1, as the tools do on failure.
die() {
  printf '%s\n' "$*" >&2
  exit 1
}

# usage_error <message>: a refused command line; exit 2 is what usage errors get.
usage_error() {
  printf '%s: %s\n' "$STANDIN_TOOL" "$1" >&2
  [ -n "${STANDIN_USAGE:-}" ] && printf '%s\n' "$STANDIN_USAGE" >&2
  exit 2
}

if [ -n "${MAROVANE_STANDIN_STATE:-}" ]; then
  STATE=$MAROVANE_STANDIN_STATE
elif [ -n "${HOME:-}" ]; then
  STATE=$HOME/.marovane-stand-ins
else
  die "$STANDIN_TOOL: no state folder: set MAROVANE_STANDIN_STATE or HOME"
fi
if [ ! -d "$STATE" ]; then
  mkdir -p -- "$STATE" 2>/dev/null || die "$STANDIN_TOOL: cannot create the state folder $STATE"
fi

# is_physical_path <path>: true when the path is absolute, has no ".", ".."
# or empty component and no symbolic link on the way, so it is already what
# "pwd -P" would give.
is_physical_path() {
  local path=$1 prefix="" part
  [[ $path == /* && $path != *//* && $path != */ ]] || return 1
  local - IFS=/
  set -f  # the split below must not expand wildcards
  for part in ${path#/}; do
    [[ $part != . && $part != .. ]] || return 1
    prefix+=/$part
    [ ! -L "$prefix" ] || return 1
  done
}
is_physical_path "$STATE" || STATE=$(cd -- "$STATE" && pwd -P)

# escape_field <text>: one calls.log field (see the format above), in REPLY.
escape_field() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//$'\t'/\\t}
  s=${s//$'\n'/\\n}
  s=${s//$'\r'/\\r}
  REPLY=$s
}

record_call() {
  local line arg
  escape_field "$STANDIN_TOOL"
  line=$REPLY
  for arg in "$@"; do
    escape_field "$arg"
    line+=$'\t'$REPLY
  done
  # One write with O_APPEND keeps lines whole when tools run side by side.
  printf '%s\n' "$line" >>"$STATE/calls.log"
}

# switch_on <switch>: true when the fail switch of that name is set.
switch_on() {
  local name=$1 list item
  [ -e "$STATE/fail/$name" ] && return 0
  if [ "$name" = defaults-write ] && [ "${MAROVANE_STANDIN_FAIL_DEFAULTS_WRITE:-}" = 1 ]; then
    return 0
  fi
  list=${MAROVANE_STANDIN_FAIL:-}
  list=${list//,/ }
  for item in $list; do
    [ "$item" = "$name" ] && return 0
  done
  return 1
}

# fail_if_switched <switch> <default message>: exit 1 when the switch is set.
fail_if_switched() {
  local name=$1 message=$2 first=""
  switch_on "$name" || return 0
  if [ -s "$STATE/fail/$name" ]; then
    IFS= read -r first <"$STATE/fail/$name" || true
  fi
  die "${first:-$message}"
}

# delay_of <switch>: true when the delay switch of that name is set; its
# seconds in REPLY.
delay_of() {
  local name=$1 var
  REPLY=""
  var=${name^^}
  var=MAROVANE_STANDIN_DELAY_${var//-/_}
  REPLY=${!var:-}
  if [ -z "$REPLY" ] && [ -s "$STATE/delay/$name" ]; then
    IFS= read -r REPLY <"$STATE/delay/$name" || true
  fi
  [[ $REPLY =~ ^[0-9]+(\.[0-9]+)?$ ]]
}

# pause_if_switched <switch>: the delay switch of that name, if set.
pause_if_switched() {
  if delay_of "$1"; then
    sleep "$REPLY"
  fi
}

# absolute_path <path>: the path made absolute and normalised lexically
# (no symbolic link resolution, missing components allowed).
absolute_path() {
  realpath -m -s -- "$1"
}

# xml_escape <text>: text safe inside an XML element.
xml_escape() {
  local s=$1
  s=${s//&/&amp;}
  s=${s//</&lt;}
  s=${s//>/&gt;}
  printf '%s' "$s"
}

# xml_unescape <text>: the five predefined entities back to characters.
xml_unescape() {
  local s=$1
  s=${s//&lt;/<}
  s=${s//&gt;/>}
  s=${s//&quot;/\"}
  s=${s//&apos;/\'}
  s=${s//&amp;/&}
  printf '%s' "$s"
}

record_call "$@"
