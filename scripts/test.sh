#!/usr/bin/env bash
# Runs every test: native, under the sanitizers (with the fuzzers), and the Windows build under Wine.
# The three trees' suites run at once, each with `ctest -j` (JOBS: the number of cores unless set; the
# native tree JOBS tests at once, the sanitizer tree JOBS and its fuzzers, the Windows tree twice JOBS and
# six more, see run_tree); every Wine test has a prefix and a display of its own (scripts/wine-test.sh),
# so they run side by side too. Each tree's output is shown when its run ends.
#
#   test.sh [TREE...]    the trees to test (native, sanitize, windows; all three by default)
#   test.sh --quick      the loop while editing: the native and sanitizer trees without the fuzzers
#                        (the tests whose names hold "_fuzz"), and so without their time-boxed runs
#   test.sh --slowest    the ten slowest tests of the last run, and how long each tree's run took
set -uo pipefail
cd "$(dirname "$0")/.."

logs=build/logs
times=$logs/test-times.tsv
runs=$logs/test-runs.tsv

Clock() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

if [ "${1:-}" = --slowest ]; then
  [ -s "$times" ] || exit 0
  echo "Ten slowest tests:"
  sort -t $'\t' -k1,1 -g -r "$times" | head -n 10 |
    while IFS=$'\t' read -r seconds tree name result; do
      printf '  %-52s %7.1f s  %s\n' "$name ($tree)" "$seconds" "$result"
    done
  if [ -s "$runs" ]; then
    echo "Each tree's tests, run side by side:"
    while IFS=$'\t' read -r tree seconds; do printf '  %-44s %s\n' "$tree" "$(Clock "$seconds")"; done <"$runs"
  fi
  exit 0
fi

jobs=${JOBS:-$(nproc)}
filter=()
if [ "${1:-}" = --quick ]; then
  shift
  set -- native sanitize
  filter=(-E _fuzz)
fi
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(native sanitize windows)
mkdir -p "$logs"
: >"$times"
: >"$runs"

# What a Wine test that ctest stopped at its timeout left running: ctest ends the test's own processes,
# but not the Wine server of its prefixes, which runs on its own, nor always its X server.
end_left_sessions() {
  local prefix pid
  for prefix in build/windows/wine-tests/*/prefix build/windows/installer-test/*/prefix; do
    [ -f "$prefix/system.reg" ] && WINEPREFIX=$(realpath "$prefix") wineserver -k 2>/dev/null
  done
  # The number alone could by now be another session's X server (numbers come round again quickly
  # while tests start thousands of processes), of this run or of another run beside it: only the one
  # started for that session is ended.
  local session
  for pid in build/windows/wine-tests/*/xvfb.pid; do
    [ -f "$pid" ] || continue
    session=$(dirname "$(realpath "$pid")")
    pid=$(cat "$pid")
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] &&
      tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "TORQUENIX_WINE_SESSION=$session" &&
      kill "$pid"
  done
  return 0
}

# One tree's ctest run, its output into $logs/tests-TREE.log and its time into $runs.
run_tree() {
  local tree=$1 log=$logs/tests-$1.log start=$SECONDS status=0
  if [ "$tree" = windows ]; then
    # The sessions of an earlier run that failed, and the template every Wine test copies: the build
    # makes it, and here it is made if it has been removed since, before any test's time runs.
    rm -rf build/windows/wine-tests
    scripts/wine-test.sh template build/windows/wine-template >"$log" 2>&1 || status=1
  else
    : >"$log"
  fi
  local tree_jobs=$jobs
  case $tree in
    # A Wine test spends most of its time waiting (for Wine's start, a window, a timer, a server of
    # the test's), about two fifths of a core on average: twice as many as there are cores, and a few
    # more for the few cores of a small machine, keep the cores busy.
    windows) tree_jobs=$((2 * jobs + 6)) ;;
    # The fuzzers run for a fixed time whatever share of a core they get: all of them at once, beside
    # as many other tests as there are cores, rather than holding the tree's slots for rounds of 30 s.
    sanitize) [ ${#filter[@]} -eq 0 ] &&
      tree_jobs=$((jobs + $(ctest --test-dir build/sanitize -N -R _fuzz | grep -c ' Test *#'))) ;;
  esac
  [ $status -eq 0 ] && { ctest --test-dir "build/$tree" -j "$tree_jobs" "${filter[@]}" --output-on-failure --timeout 300 >>"$log" 2>&1 ||
    status=$?; }
  [ "$tree" = windows ] && end_left_sessions
  printf '%s\t%d\n' "$tree" $((SECONDS - start)) >>"$runs.$tree"
  return $status
}

declare -A pids
for tree in "${trees[@]}"; do
  run_tree "$tree" &
  pids[$tree]=$!
done

# What the checkout looks like before the run: the run must leave it so (scripts/checkout-state.sh).
snapshot=$(mktemp)
scripts/checkout-state.sh snapshot "$snapshot"

status=0
passed=0
failed=0
for tree in "${trees[@]}"; do
  wait "${pids[$tree]}" || status=1
  log=$logs/tests-$tree.log
  echo "== $tree"
  cat "$log"
  cat "$runs.$tree" >>"$runs" && rm -f "$runs.$tree"
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    fail=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - fail))
    failed=$((failed + fail))
  else
    status=1
  fi
  # "  3/20 Test  #3: name ......   Passed    0.02 sec" (or "***Failed", "***Timeout", ...).
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*[ *]*([A-Za-z][A-Za-z ]*[A-Za-z]) +([0-9.]+) sec.*/\3\t'"$tree"'\t\1\t\2/p' \
    "$log" >>"$times"
done

echo
scripts/checkout-state.sh compare "$snapshot" || status=1
rm -f "$snapshot"
echo
echo "All runs: $passed passed, $failed failed"
exit $status
