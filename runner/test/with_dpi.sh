#!/usr/bin/env bash
# Runs a Windows program under Wine with the display at another DPI. Run it inside a Wine session of its
# own (scripts/wine-test.sh): it changes the session's prefix.
# Usage: with_dpi.sh DPI PROGRAM [ARGS...]
# The program finds the DPI in TORQUENIX_TEST_DPI.
set -euo pipefail
dpi=$1
shift

if [ -z "${TORQUENIX_WINE_SESSION:-}" ] || [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "with_dpi.sh: run it inside a Wine session (scripts/wine-test.sh)" >&2
  exit 1
fi

export TORQUENIX_TEST_DPI=$dpi
trap 'wineserver -k 2>/dev/null || true' EXIT
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
# Wine's desktop process keeps the DPI it started with: stop everything so that it starts anew.
wineserver -k 2>/dev/null || true
wineserver -w
wine "$@"
