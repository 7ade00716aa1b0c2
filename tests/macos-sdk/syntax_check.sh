#!/usr/bin/env bash
# Compiles the macOS host and the Apple bodies of the system seams for
# arm64-apple-macos12 without generating code, against the declarations of
# the Apple interfaces in this folder. Any error or warning fails.
#
#   syntax_check.sh <source root> <work folder> <clang++>
#
# Checked: every file of src/platform/macos/, src/main_macos.mm, every file
# named *_apple.* under src/, and the portable sources that the macOS build
# compiles from src/system/, src/platform/ and the two getentropy users.
set -euo pipefail

root=$1
work=$2
clangxx=$3
sdk=$root/tests/macos-sdk
cross=/usr/aarch64-linux-gnu/include
if [[ ! -d $cross/c++/12 ]]; then
  echo "syntax_check: $cross/c++/12 is missing (scripts/setup installs the arm64 headers)" >&2
  exit 1
fi
resource=$("$clangxx" -print-resource-dir)/include

# nlohmann's header-only library, and nothing else of the build machine's own headers.
mkdir -p "$work/include"
ln -sfn /usr/include/nlohmann "$work/include/nlohmann"

files=()
while IFS= read -r -d '' file; do files+=("$file"); done < <(
  {
    find "$root/src/platform/macos" -type f \( -name '*.mm' -o -name '*.cpp' \) -print0
    find "$root/src" -type f \( -name '*_apple.mm' -o -name '*_apple.cpp' \) \
      -not -path "$root/src/platform/macos/*" -print0
    printf '%s\0' "$root/src/main_macos.mm" \
      "$root/src/system/error_text.cpp" "$root/src/system/processes.cpp" \
      "$root/src/system/files.cpp" "$root/src/system/places.cpp" "$root/src/platform/window_position.cpp" \
      "$root/src/platform/script_gate.cpp" "$root/src/install/work_folder.cpp" \
      "$root/src/install/download_pipeline.cpp" "$root/src/install/staged_size.cpp" \
      "$root/src/install/flush_tree.cpp"
  } | sort -zu)

flags=(
  -fsyntax-only -x objective-c++ -fobjc-arc -std=c++20 -Wall -Wextra -Werror
  -target arm64-apple-macos12
  # The Linux C library under an Apple target: __nonnull is a nullability
  # keyword there, a macro in glibc; libstdc++ needs the GNU extensions.
  -U__nonnull -D_GNU_SOURCE
  -nostdinc -nostdinc++
  -include "$sdk/not_on_macos.h"
  -isystem "$sdk"
  -isystem "$cross/c++/12" -isystem "$cross/c++/12/aarch64-linux-gnu"
  -isystem "$resource" -isystem "$cross" -isystem "$work/include"
  -I "$root/src"
)

failed=0
for file in "${files[@]}"; do
  if ! "$clangxx" "${flags[@]}" "$file"; then
    echo "syntax_check: FAILED ${file#"$root"/}" >&2
    failed=$((failed + 1))
  fi
done
if ((failed > 0)); then
  echo "syntax_check: $failed of ${#files[@]} file(s) failed; rerun: $0 $*" >&2
  exit 1
fi
echo "syntax_check: ${#files[@]} file(s) compile for arm64-apple-macos12"
