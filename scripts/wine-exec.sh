#!/usr/bin/env bash
# Runs one Windows program under Wine; the prefix and display come from scripts/wine-session.sh.
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$@"
