#!/usr/bin/env bash
# Starts TORQUENIX.exe from the Windows bundle under Wine, with the stand-in application showing a sample
# certificate read through the plugin. With a display it opens there and runs until the user closes it.
# Without one it runs on a virtual display, saves build/screenshot.png, closes the window through its
# confirmation (Yes) and prints the exit code.
set -euo pipefail
cd "$(dirname "$0")/.."

bundle=build/windows/bundle
# The product name and version, as the build writes them from cmake/SharedNames.cmake: the window title.
. build/windows/generated/shared_names/shared_names.sh
title="$PRODUCT_NAME $VERSION"
sample=build/sample
if [ ! -f "$sample/sample.pfx" ]; then
  mkdir -p "$sample"
  openssl req -x509 -newkey rsa:2048 -nodes -days 730 -subj "/C=BR/O=Exemplo/CN=Maria da Conceição Exemplo" \
    -utf8 -keyout "$sample/key.pem" -out "$sample/cert.pem" 2>/dev/null
  printf 'amostra\n' >"$sample/password.txt"
  openssl pkcs12 -export -inkey "$sample/key.pem" -in "$sample/cert.pem" -passout pass:amostra -out "$sample/sample.pfx"
  rm -f "$sample/key.pem"
fi

# Wine shows the Unix root as drive Z:.
windows_path() { echo "Z:$(realpath "$1" | tr / '\\')"; }
export STANDIN_CERTIFICATE STANDIN_PASSWORD_FILE
STANDIN_CERTIFICATE=$(windows_path "$sample/sample.pfx")
STANDIN_PASSWORD_FILE=$(windows_path "$sample/password.txt")

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "TORQUENIX.exe opens on display $DISPLAY; close its window to end."
  USE_DISPLAY=1 scripts/wine-session.sh build/wine-prefix bash -c '
    code=0; wine "$1" || code=$?
    echo "TORQUENIX.exe exited with code $code"; exit $code' _ "$bundle/TORQUENIX.exe"
  exit
fi

# No display: a private one from wine-session.sh, without a window manager. There Alt+F4 on the focused
# window is what closes it as a user would (xdotool windowclose would destroy its X window behind
# Wine's back), and Return answers the confirmation box with its default button, Yes.
scripts/wine-session.sh build/wine-prefix bash -c '
  set -u
  wine "$1" & pid=$!
  fail() { echo "$1" >&2; kill $pid 2>/dev/null; exit 1; }
  # The title as a regular expression: its dots stand for themselves.
  window=$(timeout 60 xdotool search --sync --onlyvisible --name "^${3//./\\.}\$" | head -n 1) || true
  [ -n "$window" ] || fail "The window of TORQUENIX.exe did not appear."
  # Shown at the first frame; give the X server a moment to receive it.
  sleep 1
  import -window "$window" "$2"
  echo "Screenshot of the window: $2"
  xdotool windowfocus "$window" key alt+F4
  box=$(timeout 20 xdotool search --sync --onlyvisible --name "^Sair\$" | head -n 1) || true
  [ -n "$box" ] || fail "The confirmation box did not appear."
  echo "Confirmation box \"Sair\" shown; answering Yes."
  xdotool windowfocus "$box" key Return
  code=0; timeout 30 tail --pid=$pid -f /dev/null || fail "TORQUENIX.exe did not end after Yes."
  wait $pid || code=$?
  echo "TORQUENIX.exe exited with code $code"
  exit $code' _ "$bundle/TORQUENIX.exe" build/screenshot.png "$title"
