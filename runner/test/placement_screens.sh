#!/usr/bin/env bash
# The window placement saved on a large screen and restored on a small one: the driver's step for each,
# each on an X screen of its own size, with one Wine prefix (a copy of the session's, so that the
# session's keeps its screen). Run it inside scripts/wine-session.sh.
# Usage: placement_screens.sh PREFIX_DIR DRIVER
set -euo pipefail
prefix=$(realpath -m "$1")
driver=$2

if [ -z "${WINEPREFIX:-}" ]; then
  echo "placement_screens.sh: run it inside scripts/wine-session.sh" >&2
  exit 1
fi
if [ ! -f "$prefix/system.reg" ]; then
  rm -rf "$prefix" "$prefix.partial"
  cp -a "$WINEPREFIX" "$prefix.partial"
  mv "$prefix.partial" "$prefix"
fi
export WINEPREFIX=$prefix

xvfb_pid=
stop_screen() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  xvfb_pid=
}
trap stop_screen EXIT

# Runs the driver's test $2 on a new X screen of size $1.
on_screen() {
  local size=$1 test=$2 n
  for n in $(seq 141 190); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
  local status=0
  timeout 150 wine "$driver" --gtest_filter="PlacementAcrossScreensTest.$test" || status=$?
  stop_screen
  return $status
}

on_screen 3000x2000 SaveOnTheLargeScreen
on_screen 1280x800 StartOnTheSmallScreen
