#!/usr/bin/env bash
# defaults and plutil: the version key of a bundle's Info.plist, the Dock's persistent-apps
# list as the installer reads and extends it, the write switch, and refusals.
source "$(dirname -- "$0")/testlib.sh"
D="$TOOLS/defaults"
STORE="$MAROVANE_STANDIN_STATE/defaults/com.apple.dock/persistent-apps.array"

begin info_plist_version
package --version 1.5.13 --output "$ROOT/with version" --size 0 --files 0 --bundle-only
package --version 1.5.13 --output "$ROOT/without" --size 0 --files 0 --bundle-only --no-version
run "$D" read "$ROOT/with version/Marovane.app/Contents/Info" CFBundleShortVersionString
expect_rc 0
expect_eq "$OUT" "1.5.13" "version"
run "$D" read "$ROOT/with version/Marovane.app/Contents/Info.plist" CFBundleExecutable
expect_eq "$OUT" "Marovane" "read by the file's own name"
run "$D" read "$ROOT/without/Marovane.app/Contents/Info" CFBundleShortVersionString
expect_rc 1
expect_eq "$OUT" "" "stdout when the key is missing"
expect_err_has "does not exist"
run "$D" read "$ROOT/nowhere/Contents/Info" CFBundleShortVersionString
expect_refused
expect_eq "$OUT" "" "stdout when the file is missing"
# Entities are decoded and only the top-level dictionary's key counts.
cat >"$ROOT/odd.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Nested</key>
	<dict><key>CFBundleShortVersionString</key><string>9.9</string></dict>
	<!-- a comment -->
	<key>CFBundleShortVersionString</key>
	<string>2.0 &lt;beta&gt; &amp; more</string>
	<key>Count</key>
	<integer>15</integer>
</dict>
</plist>
PLIST
run "$D" read "$ROOT/odd" CFBundleShortVersionString
expect_eq "$OUT" "2.0 <beta> & more" "decoded value"
run "$D" read "$ROOT/odd" Count
expect_eq "$OUT" "15" "integer value"
printf '<plist><dict><key>A</key><string>x</dict>' >"$ROOT/broken.plist"
run "$D" read "$ROOT/broken" A
expect_refused

begin plutil_extracts_from_the_file
P="$TOOLS/plutil"
run "$P" -extract CFBundleShortVersionString raw -o - "$ROOT/with version/Marovane.app/Contents/Info.plist"
expect_rc 0
expect_eq "$OUT" "1.5.13" "version"
run "$P" -extract CFBundleShortVersionString raw -o - "$ROOT/without/Marovane.app/Contents/Info.plist"
expect_rc 1
expect_eq "$OUT" "" "stdout when the key is missing"
expect_err_has "No value at that key path"
run "$P" -extract CFBundleShortVersionString raw -o - "$ROOT/nowhere/Info.plist"
expect_rc 1
run "$P" -extract CFBundleShortVersionString xml1 -o - "$ROOT/with version/Marovane.app/Contents/Info.plist"
expect_rc 2

begin dock_list_read_and_extended
url="file:///Users/me/My Apps & Tools/Marovane.app/"
entry="<dict><key>tile-data</key><dict><key>file-data</key><dict><key>_CFURLString</key><string>file:///Users/me/My Apps &amp; Tools/Marovane.app/</string><key>_CFURLStringType</key><integer>15</integer></dict></dict></dict>"
run "$D" read com.apple.dock persistent-apps
expect_rc 1
expect_eq "$OUT" "" "stdout before any entry"
run "$D" write com.apple.dock persistent-apps -array-add "$entry"
expect_rc 0
run "$D" read com.apple.dock persistent-apps
expect_rc 0
expect_out_has "$url"
expect_eq "$(head -n1 <<<"$OUT")" "(" "first line of the list"
run "$D" write com.apple.dock persistent-apps -array-add "<dict><key>tile-type</key><string>spacer-tile</string></dict>"
expect_rc 0
expect_eq "$(wc -l <"$STORE")" 2 "entries in the store"
expect_eq "$(head -n1 "$STORE")" "$entry" "first stored entry"
run "$D" read com.apple.dock persistent-apps
expect_out_has "$url"
expect_out_has "spacer-tile"
# Plain words are strings; -array replaces the list.
run "$D" write com.apple.dock persistent-apps -array one "two words"
expect_eq "$(cat "$STORE")" $'<string>one</string>\n<string>two words</string>' "replaced list"
run "$D" delete com.apple.dock persistent-apps
expect_rc 0
[ -e "$STORE" ] && fail "delete left the list"

begin write_switch_refuses_and_keeps_the_store
"$D" write com.apple.dock persistent-apps -array-add "<dict/>"
before=$(cat "$STORE")
MAROVANE_STANDIN_FAIL_DEFAULTS_WRITE=1 run "$D" write com.apple.dock persistent-apps -array-add "<dict/>"
expect_refused
mkdir -p "$MAROVANE_STANDIN_STATE/fail" && touch "$MAROVANE_STANDIN_STATE/fail/defaults-write"
run "$D" write com.apple.dock persistent-apps -array-add "<dict/>"
expect_refused
expect_eq "$(cat "$STORE")" "$before" "store after refused writes"
rm "$MAROVANE_STANDIN_STATE/fail/defaults-write"
run "$D" read com.apple.dock persistent-apps
expect_rc 0

begin refusals
while IFS='|' read -r name args; do
  IFS=$'\x1f' read -r -a argv <<<"${args//;/$'\x1f'}"
  CURRENT="refusals: $name"
  run "$D" "${argv[@]}"
  expect_refused
done <<EOF_CASES
no command|
unknown command|frob;com.apple.dock
write without a value|write;com.apple.dock;persistent-apps
unparsable XML entry|write;com.apple.dock;persistent-apps;-array-add;<dict><key>x</dict>
unknown value type|write;com.apple.dock;k;-data;00
bad integer|write;com.apple.dock;k;-int;ten
write to a property list file|write;$ROOT/odd;Count;-int;3
domain that climbs out|read;..;k
key that climbs out|write;com.apple.dock;../k;v
too many read arguments|read;com.apple.dock;a;b
delete of nothing|delete;com.apple.dock;nothing
EOF_CASES
CURRENT=refusals
[ -e "$MAROVANE_STANDIN_STATE/defaults/k" ] && fail "a key climbed out of its domain"

begin calls_are_logged_one_line_each
"$D" write com.apple.dock k -string $'tab\there\nline\\end'
expect_eq "$(tail -n1 "$MAROVANE_STANDIN_STATE/calls.log")" \
  $'defaults\twrite\tcom.apple.dock\tk\t-string\ttab\\there\\nline\\\\end' "logged call"
run "$D" read com.apple.dock k
expect_eq "$OUT" $'tab\there\nline\\end' "string value round trip"

finish
