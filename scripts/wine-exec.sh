#!/usr/bin/env bash
# Runs one Windows program under Wine: the Windows tree's emulator, which ctest puts before each test
# program. Inside a session (scripts/wine-test.sh, scripts/wine-session.sh) it uses the session's prefix
# and display; outside one it starts a session of its own for the program, so that each test program
# has its own prefix and display.
export WINEDEBUG=${WINEDEBUG:--all}
if [ -z "${TORQUENIX_WINE_SESSION:-}" ]; then
  exec "$(dirname "${BASH_SOURCE[0]}")/wine-test.sh" run --name "$(basename "$1" .exe)" wine "$@"
fi
exec wine "$@"
