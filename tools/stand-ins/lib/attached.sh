# The images hdiutil considers attached. Sourced after common.sh; the record
# format is described in hdiutil.

ATTACHED="$STATE/attached"

# read_record <file>: sets rec_image, rec_mountpoint, rec_device, rec_unpacked,
# rec_helper.
read_record() {
  local key value
  rec_image="" rec_mountpoint="" rec_device="" rec_unpacked="" rec_helper=""
  while IFS='=' read -r key value || [ -n "$key" ]; do
    case $key in
      image) rec_image=$value ;;
      mountpoint) rec_mountpoint=$value ;;
      device) rec_device=$value ;;
      unpacked) rec_unpacked=$value ;;
      helper) rec_helper=$value ;;
    esac
  done <"$1"
}

# records: the record files, one per line, in name order.
records() {
  local f
  [ -d "$ATTACHED" ] || return 0
  for f in "$ATTACHED"/*.record; do
    [ -f "$f" ] && printf '%s\n' "$f"
  done
}

# inside_unpacked_image <path>: true when the path lies at or below the mount
# point of an image that attach unpacked; the rec_* values (and rec_file)
# then describe that image.
inside_unpacked_image() {
  local path=$1 f
  # Most paths are already absolute and clean: no realpath process for those.
  [[ $path == /* && /$path/ != */./* && /$path/ != */../* && $path != *//* ]] ||
    path=$(absolute_path "$1")
  path=${path%/}
  [ -d "$ATTACHED" ] || return 1
  for f in "$ATTACHED"/*.record; do
    [ -f "$f" ] || continue
    read_record "$f"
    [ "$rec_unpacked" = 1 ] || continue
    case $path in "$rec_mountpoint" | "$rec_mountpoint"/*) rec_file=$f rec_path=$path && return 0 ;; esac
  done
  return 1
}

# restore_image_modes <copy>: after inside_unpacked_image matched the copy's
# source, gives the entries of the copy the modes that attach hid on the
# volume (write for group or others, no write for the owner), as a copy from
# a real read-only volume keeps them.
restore_image_modes() {
  local copy=$1 modes=${rec_file%.record}.modes prefix mode path target
  [ -s "$modes" ] || return 0
  prefix=${rec_path#"$rec_mountpoint"}
  prefix=${prefix#/}
  while IFS=$'\t' read -r -d '' mode path; do
    if [ -z "$prefix" ]; then
      target=$copy/$path
    else
      case $path in
        "$prefix") target=$copy ;;
        "$prefix"/*) target=$copy/${path#"$prefix"/} ;;
        *) continue ;;
      esac
    fi
    chmod "$mode" -- "$target" 2>/dev/null || return 1
  done <"$modes"
}
