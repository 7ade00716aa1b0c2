#!/usr/bin/env bash
# The release settings check in CMake's script mode: each case gives the
# settings and whether configure must go on or stop, naming which setting.
#   release_settings_test.sh <cmake> <path to release_settings.cmake>
set -uo pipefail

cmake=$1
check=$2
failures=0

good=(-DMAROVANE_SERVER_ENVIRONMENT=production
      "-DMAROVANE_CODE_REQUIREMENT=anchor apple generic and certificate leaf[subject.OU] = \"ABCDE12345\""
      -DMAROVANE_SERVER_BASE_URL=https://releases.example
      -DMAROVANE_SERVER_KEY_PINS=aaaa,bbbb
      -DMAROVANE_EMBEDDED_KEY=/keys/signing-pub.pem)

# run <expected: accept | the setting the failure names> <settings...>
run() {
  local expected=$1
  shift
  local output status
  output=$("$cmake" "$@" -P "$check" 2>&1)
  status=$?
  if [ "$expected" = accept ]; then
    if [ $status -ne 0 ]; then
      echo "FAIL: refused $*: $output"
      failures=$((failures + 1))
    fi
  elif [ $status -eq 0 ] || ! grep -q -- "$expected is" <<<"$output"; then
    echo "FAIL: expected a failure naming $expected for $*, got status $status: $output"
    failures=$((failures + 1))
  fi
}

# Development builds take the build folder's development material.
run accept -DMAROVANE_SERVER_ENVIRONMENT=development -DMAROVANE_SERVER_BASE_URL=http://127.0.0.1:8743
run accept "${good[@]}"
# Every other environment must carry every defence.
run MAROVANE_CODE_REQUIREMENT "${good[@]}" -DMAROVANE_CODE_REQUIREMENT=
run accept "${good[@]}" -DMAROVANE_CODE_REQUIREMENT= -DMAROVANE_ALLOW_ANY_SIGNATURE=ON
run MAROVANE_CODE_REQUIREMENT "${good[@]}" -DMAROVANE_CODE_REQUIREMENT= -DMAROVANE_SERVER_ENVIRONMENT=staging
run MAROVANE_SERVER_BASE_URL "${good[@]}" -DMAROVANE_SERVER_BASE_URL=http://releases.example
run MAROVANE_SERVER_BASE_URL "${good[@]}" -DMAROVANE_SERVER_BASE_URL=https://
run MAROVANE_SERVER_BASE_URL "${good[@]}" -DMAROVANE_SERVER_BASE_URL=releases.example
run MAROVANE_SERVER_KEY_PINS "${good[@]}" -DMAROVANE_SERVER_KEY_PINS=
run MAROVANE_EMBEDDED_KEY "${good[@]}" -DMAROVANE_EMBEDDED_KEY=
# Nothing set at all: every missing defence is named at once.
for setting in MAROVANE_CODE_REQUIREMENT MAROVANE_SERVER_KEY_PINS MAROVANE_EMBEDDED_KEY; do
  run "$setting" -DMAROVANE_SERVER_ENVIRONMENT=production -DMAROVANE_SERVER_BASE_URL=https://r.example
done

if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
