#!/usr/bin/env bash
# Runs a command with a ready Wine prefix and an X display (a private Xvfb unless USE_DISPLAY=1 and DISPLAY is set).
# Usage: wine-session.sh PREFIX_DIR COMMAND [ARGS...]
set -euo pipefail
prefix=$(realpath -m "$1"); shift

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}

# Programs run through scripts/wine-exec.sh use this session rather than one of their own.
export TORQUENIX_WINE_SESSION=$prefix
# shellcheck source=xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
cleanup() {
  wineserver -k 2>/dev/null || true
  stop_private_display
}
trap cleanup EXIT

if [ "${USE_DISPLAY:-0}" != 1 ] || [ -z "${DISPLAY:-}" ]; then
  start_private_display
fi

if [ ! -f "$prefix/system.reg" ]; then
  echo "Wine prefix $prefix: creating it once, about half a minute" >&2
  mkdir -p "$prefix"
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  wineserver -w
fi

# A persistent server, started with its output detached: otherwise the server and the services that the
# first Wine program starts keep the caller's output pipe open, and each test's runner waits for them.
wineserver -p >/dev/null 2>&1 </dev/null

# Without a window manager (our own Xvfb) Wine's managed windows stall for seconds when hidden or destroyed.
managed=Y
[ -n "$xvfb_pid" ] && managed=N
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d "$managed" /f >/dev/null 2>&1 </dev/null

"$@"
