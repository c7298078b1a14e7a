# A private X display on a virtual screen (Xvfb), for the shell scripts that source this file.
#
#   start_private_display [WIDTHxHEIGHTxDEPTH]   starts one; sets DISPLAY and xvfb_pid
#   stop_private_display                         stops it, if one was started
#
# Xvfb picks a free display number itself (-displayfd) and writes it once it accepts connections, so
# that tests started side by side never pick the same number and nobody polls for a socket.

xvfb_pid=

start_private_display() {
  local screen=${1:-1920x1200x24} fifo number
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/xvfb-ready.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 </dev/null &
  xvfb_pid=$!
  # Xvfb is ready in well under a second on an idle machine; a minute allows for a heavily loaded one.
  # An Xvfb that fails ends, which ends the read at once.
  if ! read -r -t 60 number <"$fifo" || [ -z "$number" ]; then
    rm -f "$fifo"
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
    echo "xvfb.sh: Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$number"
}

stop_private_display() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=
}
