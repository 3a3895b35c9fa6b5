#!/usr/bin/env bash
# tools_test.sh CASE DEMO VORNCTL VORN_BOARD: one case, on a board of its own,
# removed again afterwards whatever the outcome.
set -uo pipefail
case_name=$1 demo=$2 vornctl=$3 board=$4

work=$(mktemp -d /tmp/vorn-tools-test-XXXXXX)
export QMXSIM_BOARD="vt$$_tools" QMXSIM_STATE_DIR="$work" VORN_TEST_NAME_PREFIX="vt$$_tools_"
cleanup() { "$board" reset --power-off >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

failures=0
check() {  # check DESCRIPTION COMMAND...: the command must succeed
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
contains() { grep -qF -- "$2" <<<"$1"; }

demo_round_and_restart() {
  local first second
  first=$("$demo" --plain --rounds 1 2>&1)
  check "first round exits 0" test $? -eq 0
  check "first run finds no credits" contains "$first" "no credits stored yet"
  check "meters and hopper agree" contains "$first" "coins in 3, paid 4: meters and hopper agree"
  second=$("$demo" --plain --rounds 1 2>&1)
  check "second round exits 0" test $? -eq 0
  check "credits record survives the restart" contains "$second" "restored 0 credits from SRAM"
  local status
  status=$("$board" status)
  # Each run wires the board afresh: its counts are the second round's.
  check "the board's coin-in meter counted 3" contains "$("$board" meter 0)" "count 3"
  check "the board's coin-out meter counted 4" contains "$("$board" meter 1)" "count 4"
  check "the hopper let out 4 coins" contains "$("$board" hopper 0)" "coins out 4"
  [ $failures -eq 0 ] || echo "$first" "$second" "$status"
}

"$case_name"
[ $failures -eq 0 ] && echo "$case_name: 1 passed, 0 failed" || { echo "$case_name: 0 passed, 1 failed"; exit 1; }
