#!/usr/bin/env bash
# Runs one step of `make run` or `make test` quietly: its output goes to build/logs/NAME.log, which is
# kept, and the terminal gets at most one line about it, when the step is still running after a
# moment ("LABEL: ESTIMATE; log: FILE"): a step that has nothing to do stays silent. A failed step
# names its log and shows the log's last lines. Each step's time is added to build/logs/steps.tsv.
#
#   step.sh [--stdout|--show] NAME LABEL ESTIMATE -- COMMAND [ARGS...]
#       --stdout: the command's standard output is its result (a path, say) and is passed through;
#       only its standard error goes to the log.
#       --show: the command's output is what the user waits for (the tests): it goes to the terminal
#       as well as to the log, and the step is not announced.
#   step.sh --begin      forgets the times of an earlier run
#   step.sh --summary    prints how long each step took
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
logs=$root/build/logs
times=$logs/steps.tsv
# When `step.sh --begin` ran (seconds since the epoch).
begun=$logs/steps.begin
# A step that ends within this many seconds says nothing: finding an OpenSSL build in the cache asks
# apt for the source package's versions, which takes a few seconds on a busy machine.
readonly quiet_seconds=10

Clock() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

case ${1:-} in
  --begin)
    mkdir -p "$logs"
    : >"$times"
    date +%s >"$begun"
    exit 0
    ;;
  --summary)
    [ -s "$times" ] || exit 0
    total=0
    echo "Time of each step:"
    while IFS=$'\t' read -r label seconds; do
      printf '  %-44s %s\n' "$label" "$(Clock "$seconds")"
      total=$((total + seconds))
    done <"$times"
    # Steps run side by side (the three trees), so the sum of their times is not the time taken.
    if [ -s "$begun" ]; then
      printf '  %-44s %s\n' "in all, from the start" "$(Clock $(($(date +%s) - $(cat "$begun"))))"
    else
      printf '  %-44s %s\n' "in all" "$(Clock "$total")"
    fi
    exit 0
    ;;
esac

pass_stdout=0
show=0
case ${1:-} in
  --stdout) pass_stdout=1; shift ;;
  --show) show=1; shift ;;
esac
[ $# -ge 5 ] && [ "$4" = -- ] || { echo "usage: step.sh [--stdout|--show] NAME LABEL ESTIMATE -- COMMAND..." >&2; exit 2; }
name=$1 label=$2 estimate=$3
shift 4

mkdir -p "$logs"
log=$logs/$name.log
start=$SECONDS
if [ $pass_stdout -eq 1 ]; then
  "$@" 2>"$log" &
elif [ $show -eq 1 ]; then
  ( "$@" 2>&1 | tee "$log"; exit "${PIPESTATUS[0]}" ) &
else
  "$@" >"$log" 2>&1 &
fi
pid=$!

announced=0
while kill -0 "$pid" 2>/dev/null; do
  if [ $announced -eq 0 ] && [ $show -eq 0 ] && [ $((SECONDS - start)) -ge $quiet_seconds ]; then
    echo "$label: $estimate; log: $log" >&2
    announced=1
  fi
  sleep 1 &
  wait -n "$pid" $! 2>/dev/null
done
wait "$pid"
status=$?
seconds=$((SECONDS - start))
printf '%s\t%d\n' "$label" "$seconds" >>"$times"

if [ $status -ne 0 ] && [ $show -eq 0 ]; then
  {
    echo "$label failed after $(Clock "$seconds") (exit status $status). Its log, kept: $log"
    echo "Last lines of the log:"
    tail -n 25 "$log" | sed 's/^/  | /'
  } >&2
fi
exit $status
