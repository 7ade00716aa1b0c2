#!/usr/bin/env bash
# ditto: copies a bundle tree as it is (modes, links, empty folders), creating
# the destination; refuses bad command lines and reports failures.
source "$(dirname -- "$0")/testlib.sh"
D="$TOOLS/ditto"

SRC="$ROOT/src/Marovane.app"
package --version 1.5.13 --output "$ROOT/src" --size 32K --files 5 --bundle-only
mkdir -p "$SRC/Contents/Empty"
ln -s MacOS/Marovane "$SRC/Contents/link"
"$TOOLS/codesign" --sign - --force "$SRC" 2>/dev/null
chmod -R a-w "$SRC"

begin copies_the_tree
DST="$ROOT/apps dir/nested/.Marovane.app.installing"
run "$D" --noqtn "$SRC" "$DST"
expect_rc 0
diff -r --no-dereference "$SRC" "$DST" >/dev/null || fail "copy differs from the source"
[ -d "$DST/Contents/Empty" ] || fail "empty folder not copied"
[ -L "$DST/Contents/link" ] || fail "link not copied as a link"
[ -x "$DST/Contents/MacOS/Marovane" ] || fail "executable bit lost"
[ -e "$DST/Marovane.app" ] && fail "the source folder was copied into the destination"
expect_eq "$(stat -c %a "$DST/Contents/Info.plist")" "$(stat -c %a "$SRC/Contents/Info.plist")" "mode"
"$TOOLS/codesign" --verify --deep --strict "$DST" 2>/dev/null || fail "copy no longer passes codesign"
# A single file goes into an existing folder.
run "$D" "$SRC/Contents/Info.plist" "$ROOT/apps dir"
expect_rc 0
[ -f "$ROOT/apps dir/Info.plist" ] || fail "file not copied into the folder"

begin copy_out_of_an_attached_image_is_writable
package --version 1.5.13 --output "$ROOT/img" --size 8K --files 2
"$TOOLS/hdiutil" attach -readonly -nobrowse -noautoopen -mountpoint "$ROOT/mnt" "$ROOT/img/marovane-1.5.13.dmg" >/dev/null
run "$D" --noqtn "$ROOT/mnt/Marovane.app" "$ROOT/staged"
expect_rc 0
[ -z "$(find "$ROOT/staged" ! -perm -u+w -print -quit)" ] || fail "copy kept the volume's read-only modes"
[ -z "$(find "$ROOT/mnt" -perm /222 -print -quit)" ] || fail "the image became writable"
"$TOOLS/codesign" --verify --deep --strict "$ROOT/staged" 2>/dev/null || fail "copy fails codesign"
"$TOOLS/hdiutil" detach -quiet -force "$ROOT/mnt"

begin copy_out_of_an_attached_image_keeps_the_images_modes
# Write for group and others, and a folder without write for its owner, as a
# real read-only volume shows them to a copy.
umask 022
LOOSE="$ROOT/loose/Marovane.app/Contents"
mkdir -p "$LOOSE/Open" "$LOOSE/Closed"
: >"$LOOSE/Open/file"
: >"$LOOSE/Closed/file"
chmod 777 "$LOOSE/Open" && chmod 666 "$LOOSE/Open/file" && chmod 555 "$LOOSE/Closed"
tar -cf "$ROOT/loose.dmg" -C "$ROOT/loose" Marovane.app
"$TOOLS/hdiutil" attach -readonly -nobrowse -noautoopen -mountpoint "$ROOT/mnt-loose" "$ROOT/loose.dmg" >/dev/null
run "$D" --noqtn --noacl "$ROOT/mnt-loose/Marovane.app" "$ROOT/staged-loose"
expect_rc 0
for entry in Open:777 Open/file:666 Closed:555 Closed/file:644 .:755; do
  expect_eq "$(stat -c %a "$ROOT/staged-loose/Contents/${entry%%:*}")" "${entry##*:}" "mode of ${entry%%:*}"
done
[ -z "$(find "$ROOT/mnt-loose" -perm /222 -print -quit)" ] || fail "the image became writable"
"$TOOLS/hdiutil" detach -quiet -force "$ROOT/mnt-loose"
chmod -R u+w "$ROOT/staged-loose"

begin failures
touch "$ROOT/plain-file"
mkdir -p "$ROOT/locked" && chmod 555 "$ROOT/locked"
while IFS='|' read -r name args; do
  IFS=$'\x1f' read -r -a argv <<<"${args//;/$'\x1f'}"
  CURRENT="failures: $name"
  run "$D" "${argv[@]}"
  expect_refused
done <<EOF_CASES
missing source|--noqtn;$ROOT/none.app;$ROOT/out1
destination is a file|--noqtn;$SRC;$ROOT/plain-file
unknown option|--frobnicate;$SRC;$ROOT/out2
one operand|--noqtn;$SRC
three operands|$SRC;$SRC;$ROOT/out3
EOF_CASES
CURRENT=failures
[ -e "$ROOT/out2" ] && fail "a refused command line copied anyway"
if [ "$(id -u)" != 0 ]; then
  run "$D" --noqtn "$SRC" "$ROOT/locked/copy"
  expect_refused
fi

# A failing copy speaks as ditto, whichever way it ran.
mkdir -p "$ROOT/clash" && : >"$ROOT/clash/Contents"
run "$D" --noqtn "$SRC" "$ROOT/clash"
expect_rc 1
[[ $ERR == "ditto: "* && $ERR != *cp:* ]] || fail "message not in ditto's name: $ERR"

begin fail_switch
MAROVANE_STANDIN_FAIL=ditto run "$D" --noqtn "$SRC" "$ROOT/half"
expect_rc 1
[ -n "$ERR" ] || fail "no message on stderr"
[ -d "$ROOT/half" ] || fail "the switch should leave a partial destination behind"

finish
