#!/usr/bin/env bash
# What a test run changes in the checkout: nothing may be left behind outside the ignored build/.
#   checkout-state.sh snapshot FILE   records `git status` (untracked files included) and a hash of each
#                                     file it names
#   checkout-state.sh compare FILE    fails, naming them, on entries that are new since the snapshot: a
#                                     file written, changed or deleted by the run. Changes made before the
#                                     run (work in progress) are not the run's and are left out.
set -euo pipefail
cd "$(dirname "$0")/.."

state() {
  git status --porcelain=v1 --untracked-files=all | while IFS= read -r line; do
    path=${line:3}
    if [ -f "$path" ]; then
      printf '%s %s\n' "$line" "$(sha256sum <"$path" | cut -c1-16)"
    else
      printf '%s\n' "$line"
    fi
  done | LC_ALL=C sort
}

case ${1:-} in
  snapshot)
    state >"$2"
    ;;
  compare)
    left=$(LC_ALL=C comm -13 "$2" <(state))
    if [ -n "$left" ]; then
      echo "FAILED: the run left the checkout changed (git status; ?? untracked, D deleted, M modified):"
      sed 's/^/  /' <<<"$left"
      exit 1
    fi
    echo "The checkout is as the run found it (git status)."
    ;;
  *)
    echo "usage: checkout-state.sh snapshot|compare FILE" >&2
    exit 2
    ;;
esac
