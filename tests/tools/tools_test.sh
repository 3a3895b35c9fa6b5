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

vornctl_on_the_board() {
  check "sram write" "$vornctl" --sim sram write 0x20 a5 5a --bank 2
  check "the board holds the bytes" contains "$("$board" sram dump 2 0x20 2)" "A5 5A"
  check "sram read sees them" contains "$("$vornctl" --sim sram read 0x20 2 --bank 2)" "A55A"
  local detect
  detect=$("$vornctl" --sim --json sram detect 2>/dev/null)
  check "detect reports JSON alone" test "$detect" = '{"banks": 8, "bank_size_kib": 4096}'
  check "output on" "$vornctl" --sim --init output 5 on
  check "the board shows output 5 on" contains "$("$vornctl" --sim outputs)" "on:            5"
  "$board" hopper 0 fit 24 10 10 20 3 >/dev/null
  local payout
  payout=$("$vornctl" --sim --init --json payout 0 5 --motor 24 --sensor 10 --empty-timeout 1000 2>/dev/null)
  check "payout from a hopper with 3 coins ends empty" test $? -eq 1
  check "payout reports 3 paid" contains "$payout" '"paid": 3, "remaining": 2, "result": -1'
  check "the board let out 3 coins" contains "$("$board" hopper 0)" "coins out 3"
}

vornctl_bad_arguments() {
  local out
  out=$("$vornctl" payout 0 2>&1)
  check "missing COUNT is refused" test $? -ne 0
  check "missing COUNT is named" contains "$out" "COUNT is required"
  out=$("$vornctl" --sim lamp 3 flash 2>&1)
  check "flash without generator is refused" test $? -ne 0
  check "flash without generator is explained" contains "$out" "flash needs a generator"
  out=$("$vornctl" frobnicate 2>&1)
  check "unknown command is refused" test $? -ne 0
  out=$("$demo" --rounds 0 2>&1)
  check "demo refuses 0 rounds" test $? -ne 0
}

"$case_name"
[ $failures -eq 0 ] && echo "$case_name: 1 passed, 0 failed" || { echo "$case_name: 0 passed, 1 failed"; exit 1; }
