#!/usr/bin/env bash
# Runs a Windows program under Wine with the display at another DPI, in a Wine prefix of its own, so
# that the session's prefix keeps its DPI. Run it inside a Wine session (scripts/wine-test.sh).
# Usage: with_dpi.sh DPI PREFIX_DIR PROGRAM [ARGS...]
# The program finds the DPI in TORQUENIX_TEST_DPI.
set -euo pipefail
dpi=$1
prefix=$(realpath -m "$2")
shift 2

if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "with_dpi.sh: run it inside a Wine session (scripts/wine-test.sh)" >&2
  exit 1
fi
if [ ! -f "$prefix/system.reg" ]; then
  # A copy of the session's ready prefix takes a second or two; a new one takes much longer.
  rm -rf "$prefix" "$prefix.partial"
  cp -a "$WINEPREFIX" "$prefix.partial"
  mv "$prefix.partial" "$prefix"
fi

export WINEPREFIX=$prefix TORQUENIX_TEST_DPI=$dpi
trap 'wineserver -k 2>/dev/null || true' EXIT
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
# Wine's desktop process keeps the DPI it started with: stop everything so that it starts anew.
wineserver -k 2>/dev/null || true
wineserver -w
wine "$@"
