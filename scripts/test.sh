#!/usr/bin/env bash
# Runs every test: native, under the sanitizers (with the fuzzers), and the Windows build under Wine.
set -uo pipefail
cd "$(dirname "$0")/.."

# What the checkout looks like before the run: the run must leave it so (scripts/checkout-state.sh).
snapshot=$(mktemp)
scripts/checkout-state.sh snapshot "$snapshot"

status=0
passed=0
failed=0
run_ctest() {
  local log
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local total fail
    fail=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - fail))
    failed=$((failed + fail))
  else
    status=1
  fi
  rm -f "$log"
}

echo "== native"
run_ctest ctest --test-dir build/native --output-on-failure --timeout 300
echo "== sanitize"
run_ctest ctest --test-dir build/sanitize --output-on-failure --timeout 300
echo "== windows (Wine)"
run_ctest scripts/wine-session.sh build/wine-prefix ctest --test-dir build/windows --output-on-failure --timeout 300

echo
scripts/checkout-state.sh compare "$snapshot" || status=1
rm -f "$snapshot"
echo
echo "All runs: $passed passed, $failed failed"
exit $status
