#!/usr/bin/env bash
# codesign: a sealed bundle passes; a changed, missing or added file fails with
# the tool's message on stderr; usage errors and the ad hoc signing rules.
source "$(dirname -- "$0")/testlib.sh"
C="$TOOLS/codesign"

# fresh_bundle <folder>: a sealed demo bundle at <folder>/Marovane.app.
package --version 1.6.0 --output "$ROOT/template" --size 16K --files 3 --bundle-only
fresh_bundle() {
  rm -rf -- "$1"
  mkdir -p -- "$1"
  cp -a -- "$ROOT/template/Marovane.app" "$1/"
}

begin sealed_bundle_passes
B="$ROOT/sealed/Marovane.app"
fresh_bundle "$ROOT/sealed"
run "$C" --verify --deep --strict "$B"
expect_rc 0
expect_eq "$ERR" "" "stderr"
# A relative path and file names with spaces work too.
touch "$B/Contents/Resources/with space.txt"
(cd "$ROOT/sealed" && "$C" --sign - --force Marovane.app) || fail "re-sealing by relative path"
run bash -c 'cd "$1" && exec "$2" --verify --deep --strict Marovane.app' _ "$ROOT/sealed" "$C"
expect_rc 0
# Links are sealed by their target text.
ln -s MacOS/Marovane "$B/Contents/link"
"$C" --sign - --force "$B" || fail "sealing a bundle with a link"
run "$C" --verify --deep --strict "$B"
expect_rc 0
ln -sfn Info.plist "$B/Contents/link"
run "$C" --verify --deep --strict "$B"
expect_rc 1
expect_err_has "file modified: $B/Contents/link"

begin tampering_is_reported
DATA=Contents/Resources/data/part-00001.bin
# name | change (a shell snippet run inside the bundle) | expected stderr line
while IFS='|' read -r name change expected; do
  CURRENT="tampering: $name"
  B="$ROOT/t/Marovane.app"
  fresh_bundle "$ROOT/t"
  (cd "$B" && eval "$change") || fail "could not apply the change"
  run "$C" --verify --deep --strict "$B"
  expect_rc 1
  case $expected in file*) expect_err_has "$B: a sealed resource is missing or invalid" ;; esac
  expect_err_has "$expected"
done <<EOF_CASES
changed byte|printf x >>$DATA|file modified: $ROOT/t/Marovane.app/$DATA
changed executable|printf '#\n' >>Contents/MacOS/Marovane|file modified: $ROOT/t/Marovane.app/Contents/MacOS/Marovane
missing file|rm $DATA|file missing: $ROOT/t/Marovane.app/$DATA
added file|touch Contents/MacOS/extra|file added: $ROOT/t/Marovane.app/Contents/MacOS/extra
added file beside the seal|touch Contents/_CodeSignature/other|file added: $ROOT/t/Marovane.app/Contents/_CodeSignature/other
added link|ln -s /etc/passwd Contents/Resources/link|file added: $ROOT/t/Marovane.app/Contents/Resources/link
file swapped for a link to the same bytes|cp $DATA ../copy && rm $DATA && ln -s ../../../../copy $DATA|file modified: $ROOT/t/Marovane.app/$DATA
file swapped for a folder|rm $DATA && mkdir $DATA|file missing: $ROOT/t/Marovane.app/$DATA
seal removed|rm Contents/_CodeSignature/CodeResources|code object is not signed at all
seal edited|sed -i 1d Contents/_CodeSignature/CodeResources|invalid signature
EOF_CASES

begin refusals
B="$ROOT/r/Marovane.app"
fresh_bundle "$ROOT/r"
while IFS='|' read -r name args; do
  IFS=$'\x1f' read -r -a argv <<<"${args//;/$'\x1f'}"
  CURRENT="refusals: $name"
  run "$C" "${argv[@]}"
  expect_refused
done <<EOF_CASES
no arguments|
no path|--verify;--deep;--strict
unknown option|--verify;--frobnicate;$B
two paths|--verify;$B;$B
missing bundle|--verify;--deep;--strict;$ROOT/r/None.app
a file, not a bundle|--verify;$B/Contents/Info.plist
signing with a named identity|--sign;Developer;--force;$B
signing a signed bundle without --force|--sign;-;$B
EOF_CASES
CURRENT=refusals
run "$C" --verify --deep --strict "$B"
expect_rc 0

begin fail_switch
MAROVANE_STANDIN_FAIL=codesign run "$C" --verify --deep --strict "$B"
expect_rc 1
expect_err_has "a sealed resource is missing or invalid"

finish
