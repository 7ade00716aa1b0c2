# Shared by the stand-in tool tests. Usage: <script> <tool folder> <make-package>.
# Every test runs in a fresh folder whose path holds a space, with its own state
# folder and HOME, so nothing reaches the real ones.
set -u
TOOLS=${1:?usage: $0 <tool folder> <make-package>}
MAKE_PACKAGE=${2:?usage: $0 <tool folder> <make-package>}
SCRIPT_PATH=$(realpath -- "$0")
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/stand ins.XXXXXX")
export HOME="$ROOT/home"
export MAROVANE_STANDIN_STATE="$ROOT/state"
unset MAROVANE_STANDIN_FAIL MAROVANE_STANDIN_FAIL_DEFAULTS_WRITE
mkdir -p "$HOME"
FAILURES=0
CURRENT=""

cleanup() {
  chmod -R u+w -- "$ROOT" 2>/dev/null
  rm -rf -- "$ROOT"
}
trap cleanup EXIT

# begin <name>: starts a test case with a fresh state folder.
begin() {
  CURRENT=$1
  rm -rf -- "$MAROVANE_STANDIN_STATE"
  mkdir -p -- "$MAROVANE_STANDIN_STATE"
}

fail() {
  printf 'FAIL [%s]: %s\n' "$CURRENT" "$*" >&2
  FAILURES=$((FAILURES + 1))
}

# run <command...>: sets OUT, ERR and RC.
run() {
  local out_file="$ROOT/.out" err_file="$ROOT/.err"
  "$@" >"$out_file" 2>"$err_file"
  RC=$?
  OUT=$(cat -- "$out_file")
  ERR=$(cat -- "$err_file")
}

expect_rc() {
  [ "$RC" = "$1" ] || fail "exit status $RC, expected $1 (stderr: $ERR)"
}

# expect_refused: non-zero exit with a message on stderr.
expect_refused() {
  [ "$RC" != 0 ] || fail "exit status 0, expected a failure"
  [ -n "$ERR" ] || fail "no message on stderr"
}

expect_err_has() {
  case $ERR in *"$1"*) ;; *) fail "stderr lacks '$1': $ERR" ;; esac
}

expect_out_has() {
  case $OUT in *"$1"*) ;; *) fail "stdout lacks '$1': $OUT" ;; esac
}

expect_eq() {
  [ "$1" = "$2" ] || fail "${3:-value}: got '$1', expected '$2'"
}

# package <args...>: runs make-package, failing the whole script if it fails.
package() {
  "$MAKE_PACKAGE" "$@" || { fail "make-package $*"; finish; }
}

finish() {
  if [ "$FAILURES" -gt 0 ]; then
    printf '%d failure(s). Reproduce: bash %q %q %q\n' "$FAILURES" "$SCRIPT_PATH" "$TOOLS" "$MAKE_PACKAGE" >&2
    exit 1
  fi
  exit 0
}
