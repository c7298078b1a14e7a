#!/usr/bin/env bash
# The window placement saved on a large screen and restored on a small one: the driver's step for each,
# each on an X screen of its own size, with one Wine prefix (a copy of the session's, so that the
# session's keeps its screen). Run it inside a Wine session (scripts/wine-test.sh).
# Usage: placement_screens.sh PREFIX_DIR DRIVER
set -euo pipefail
prefix=$(realpath -m "$1")
driver=$2

if [ -z "${WINEPREFIX:-}" ]; then
  echo "placement_screens.sh: run it inside a Wine session (scripts/wine-test.sh)" >&2
  exit 1
fi
if [ ! -f "$prefix/system.reg" ]; then
  rm -rf "$prefix" "$prefix.partial"
  cp -a "$WINEPREFIX" "$prefix.partial"
  mv "$prefix.partial" "$prefix"
fi
export WINEPREFIX=$prefix

# shellcheck source=../../scripts/xvfb.sh
. "$(dirname "$0")/../../scripts/xvfb.sh"
stop_screen() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  stop_private_display
}
trap stop_screen EXIT

# Runs the driver's test $2 on a new X screen of size $1.
on_screen() {
  local size=$1 test=$2
  start_private_display "${size}x24"
  local status=0
  timeout 150 wine "$driver" --gtest_filter="PlacementAcrossScreensTest.$test" || status=$?
  stop_screen
  return $status
}

on_screen 3000x2000 SaveOnTheLargeScreen
on_screen 1280x800 StartOnTheSmallScreen
