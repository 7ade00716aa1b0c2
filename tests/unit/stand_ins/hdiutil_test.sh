#!/usr/bin/env bash
# hdiutil: attach, info and detach as the installer uses them, and refusals.
source "$(dirname -- "$0")/testlib.sh"
H="$TOOLS/hdiutil"
SEPARATOR='================================================'

package --version 1.6.0 --output "$ROOT/images" --size 64K --files 4
IMAGE="$ROOT/images/marovane-1.6.0.dmg"

# The mount point field of the info device line that ends in the given path.
info_has_mount() {
  local line
  while IFS= read -r line; do
    [ "${line##*$'\t'}" = "$1" ] && return 0
  done <<<"$OUT"
  return 1
}

begin attach_info_detach_round_trip
mp="$ROOT/work one/mount"
run "$H" attach -readonly -nobrowse -noautoopen -mountpoint "$mp" "$IMAGE"
expect_rc 0
[ -d "$mp/Marovane.app" ] || fail "no bundle at the mount point"
[ -z "$(find "$mp" -perm /222 -print -quit)" ] || fail "something under the mount point is writable"
run "$H" info
expect_rc 0
expect_eq "$(grep -c -x -- "$SEPARATOR" <<<"$OUT")" 1 "separator lines"
grep -qxF "image-path      : $IMAGE" <<<"$OUT" || fail "no image-path line: $OUT"
info_has_mount "$mp" || fail "no device line ending in the mount point: $OUT"
run "$H" detach -quiet -force "$mp"
expect_rc 0
expect_eq "$OUT" "" "detach -quiet output"
[ -d "$mp" ] || fail "detach removed the mount point itself"
expect_eq "$(ls -A -- "$mp")" "" "mount point contents after detach"
run "$H" info
grep -q -- "$SEPARATOR" <<<"$OUT" && fail "image still listed after detach: $OUT"
rmdir -- "$mp" || fail "mount point not removable after detach"
# The same image attaches again after a detach.
run "$H" attach -readonly -nobrowse -noautoopen -mountpoint "$mp" "$IMAGE"
expect_rc 0
run "$H" detach -quiet -force "$mp"
expect_rc 0
expect_eq "$(grep -c '^hdiutil' "$MAROVANE_STANDIN_STATE/calls.log")" 6 "calls logged"
grep -qxF "$(printf 'hdiutil\tdetach\t-quiet\t-force\t%s' "$mp")" "$MAROVANE_STANDIN_STATE/calls.log" ||
  fail "detach call not logged with its arguments"

begin registered_volume_is_listed_and_detach_leaves_it_alone
mkdir -p "$MAROVANE_STANDIN_STATE/attached"
printf 'image=%s\nmountpoint=%s\n' "/Users/me/Downloads/marovane_installer_1.6.0.dmg" \
  "/Volumes/Marovane Installer" >"$MAROVANE_STANDIN_STATE/attached/volume.record"
run "$H" attach -readonly -nobrowse -noautoopen -mountpoint "$ROOT/m2" "$IMAGE"
run "$H" info
expect_eq "$(grep -c -x -- "$SEPARATOR" <<<"$OUT")" 2 "separator lines"
info_has_mount "/Volumes/Marovane Installer" || fail "registered volume not listed: $OUT"
info_has_mount "$ROOT/m2" || fail "attached image not listed: $OUT"
run "$H" detach "/Volumes/Marovane Installer"
expect_rc 0
[ -e "$MAROVANE_STANDIN_STATE/attached/volume.record" ] && fail "record not removed"
[ -d "$ROOT/m2/Marovane.app" ] || fail "detaching the volume touched another image"
"$H" detach -quiet -force "$ROOT/m2"

begin refusals
printf 'this is not an archive\n' >"$ROOT/garbage.dmg"
: >"$ROOT/empty.dmg"
# An archive whose entries try to leave the mount point through a link.
mkdir -p "$ROOT/evil/x/link" "$ROOT/outside"
ln -s "$ROOT/outside" "$ROOT/evil/link"
echo pwned >"$ROOT/evil/x/link/evil"
tar -cf "$ROOT/evil.dmg" -C "$ROOT/evil" link && tar -rf "$ROOT/evil.dmg" -C "$ROOT/evil/x" link/evil
mkdir -p "$ROOT/busy" && touch "$ROOT/busy/keep"
# name | arguments (separated by "|")
while IFS='|' read -r name args; do
  IFS=$'\x1f' read -r -a argv <<<"${args//;/$'\x1f'}"
  CURRENT="refusals: $name"
  run "$H" "${argv[@]}"
  expect_refused
done <<EOF_CASES
missing image|attach;-readonly;-mountpoint;$ROOT/m3;$ROOT/none.dmg
not an archive|attach;-readonly;-mountpoint;$ROOT/m4;$ROOT/garbage.dmg
empty image|attach;-readonly;-mountpoint;$ROOT/m5;$ROOT/empty.dmg
entries leaving the mount point|attach;-readonly;-mountpoint;$ROOT/m10;$ROOT/evil.dmg
mount point not empty|attach;-readonly;-mountpoint;$ROOT/busy;$IMAGE
unknown attach option|attach;-frobnicate;-mountpoint;$ROOT/m6;$IMAGE
no image|attach;-readonly;-mountpoint;$ROOT/m7
detach of nothing attached|detach;-quiet;-force;$ROOT/m8
unknown detach option|detach;-x;$ROOT/m8
info with an argument|info;-plist
unknown verb|convert;$IMAGE
no verb|
EOF_CASES
CURRENT=refusals
[ -z "$(ls -A -- "$ROOT/m4" 2>/dev/null)" ] || fail "a refused archive left files behind"
[ -e "$ROOT/busy/keep" ] || fail "a refused attach touched a busy mount point"
[ -e "$ROOT/outside/evil" ] && fail "an archive wrote outside its mount point"
run "$H" info
grep -q -- "$SEPARATOR" <<<"$OUT" && fail "a refused attach was recorded: $OUT"

# The helper started by attach holds attach's output after attach has exited,
# until the detach.
begin helper_keeps_the_output_open_until_detach
run "$H" attach -readonly -nobrowse -noautoopen -noverify -mountpoint "$ROOT/m11" "$IMAGE"
expect_rc 0
helper=$(sed -n 's/^helper=//p' "$MAROVANE_STANDIN_STATE"/attached/*.record)
expect_eq "$(readlink "/proc/$helper/fd/1")" "$ROOT/.out" "helper's standard output"
expect_eq "$(readlink "/proc/$helper/fd/2")" "$ROOT/.err" "helper's standard error"
run "$H" detach -quiet -force "$ROOT/m11"
for _ in $(seq 50); do [ -e "/proc/$helper/fd/1" ] || break; sleep 0.1; done
[ -e "/proc/$helper/fd/1" ] && fail "the helper outlived the detach"

begin fail_switch
mkdir -p "$MAROVANE_STANDIN_STATE/fail"
printf 'hdiutil: attach failed - corrupt image\n' >"$MAROVANE_STANDIN_STATE/fail/hdiutil-attach"
run "$H" attach -readonly -mountpoint "$ROOT/m9" "$IMAGE"
expect_rc 1
expect_eq "$ERR" "hdiutil: attach failed - corrupt image" "switch message"
rm "$MAROVANE_STANDIN_STATE/fail/hdiutil-attach"
MAROVANE_STANDIN_FAIL=hdiutil-attach run "$H" attach -readonly -mountpoint "$ROOT/m9" "$IMAGE"
expect_refused

finish
