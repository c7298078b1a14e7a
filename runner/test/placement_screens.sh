#!/usr/bin/env bash
# The window placement saved on a large screen and restored on a small one: the driver's step for each,
# each on an X screen of its own size, with one Wine prefix. Run it inside a Wine session of its own
# (scripts/wine-test.sh): it uses the session's prefix on screens of its own.
# Usage: placement_screens.sh DRIVER
set -euo pipefail
driver=$1

if [ -z "${TORQUENIX_WINE_SESSION:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
  echo "placement_screens.sh: run it inside a Wine session (scripts/wine-test.sh)" >&2
  exit 1
fi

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

# The session's server and desktop process keep the session's screen: stop them, so that Wine starts
# anew on each screen.
stop_screen
on_screen 3000x2000 SaveOnTheLargeScreen
on_screen 1280x800 StartOnTheSmallScreen
