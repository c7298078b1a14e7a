#!/usr/bin/env bash
# One Wine test in a session of its own, so that Wine tests run side by side: a Wine prefix copied from
# the build tree's template and a private X display (Xvfb), both gone when the test ends (the prefix is
# kept when the test fails, for its logs).
#
#   wine-test.sh template TEMPLATE_DIR
#       makes the template once (a second caller waits for the first); the Windows tree's build does
#       this (cmake/WineTests.cmake), so that no test's time goes into it.
#   wine-test.sh copy TEMPLATE_DIR PREFIX
#       a new prefix copied from the template, for a test that makes its prefixes itself.
#   wine-test.sh check TEMPLATE_DIR
#       fails saying what the template lacks: its Wine settings, real per-user folders.
#   wine-test.sh run [--name NAME] [--own-prefix] COMMAND [ARGS...]
#       runs COMMAND in a session of its own. The build tree is the nearest folder above the working
#       folder that holds CMakeCache.txt (ctest runs a test in its folder of the tree); the template is
#       its wine-template/ (made here if missing), the session's files lie in wine-tests/NAME-*/.
#       --own-prefix: the test makes its prefixes itself from the template (TORQUENIX_WINE_TEMPLATE);
#       it gets the display only.
#
# cmake/WineTests.cmake registers tests this way, and scripts/wine-exec.sh (the Windows tree's
# emulator) starts a session like this for a test program that runs outside one.
set -uo pipefail
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=xvfb.sh
. "$scripts/xvfb.sh"

# A Wine program gets this long at each step of making the template: wineboot takes half a minute on an
# idle machine, several minutes under heavy load.
readonly template_timeout_s=600
# What Wine's own start-up opens that the tests never need, and the file associations a fresh prefix
# would otherwise write into the Linux desktop.
readonly template_overrides="mscoree,mshtml=;winemenubuilder.exe=d"
# What every copy's registry holds beside Wine's own defaults, as ROOT|KEY|NAME|TYPE|DATA (ROOT HKCU or
# HKLM; TYPE REG_SZ or REG_DWORD), set by make_template_now and read back by check_template:
# - without a window manager (a private Xvfb) Wine's managed windows stall when hidden or destroyed;
# - Wine's desktop integration off, whoever starts a program in a copy and with whatever environment: it
#   would write the tests' shortcuts and file types into the Linux user's menus, and its refresh at each
#   prefix's start is a fifth of what starting a copy costs;
# - the Plug and Play service disabled: a copy has no devices and no program under test asks for device
#   notifications, and at each copy's start the service brought up a driver host for the USB and HID
#   buses, about 0.1 of the 0.74 CPU-seconds that starting a copy costs (measured on 2 idle cores, ten
#   sessions each). A test of something that watches devices would need it back.
readonly template_values=(
  'HKCU|Software\Wine\X11 Driver|Managed|REG_SZ|N'
  'HKCU|Software\Wine\DllOverrides|winemenubuilder.exe|REG_SZ|'
  'HKLM|System\CurrentControlSet\Services\PlugPlay|Start|REG_DWORD|4'
)
# Wine's per-user folders that a fresh prefix links to the Linux home folder: the template gets real
# folders instead, so that no test writes outside its prefix.
readonly linked_user_folders=(Desktop Documents Downloads Music Pictures Videos Templates)

make_template() {
  local template=$1
  [ -f "$template/.complete" ] && return 0
  mkdir -p "$(dirname "$template")"
  # Another test may be making it: wait for that one (at most the time making it may take).
  {
    flock -w $((template_timeout_s * 2)) 9 || { echo "wine-test.sh: $template is locked" >&2; return 1; }
    [ -f "$template/.complete" ] || make_template_now "$template"
  } 9>"$template.lock"
}

make_template_now() {
  local template=$1
  echo "Wine template $template: making it once, about half a minute" >&2
  rm -rf "$template"
  mkdir -p "$template"
  (
    export WINEPREFIX=$template WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=$template_overrides
    start_private_display || exit 1
    trap 'wineserver -k 2>/dev/null; stop_private_display' EXIT
    timeout "$template_timeout_s" wineboot -i >"$template.log" 2>&1 </dev/null || exit 1
    local entry root key name type data
    for entry in "${template_values[@]}"; do
      IFS='|' read -r root key name type data <<<"$entry"
      timeout "$template_timeout_s" wine reg add "$root\\$key" /v "$name" /t "$type" /d "$data" /f \
        >>"$template.log" 2>&1 </dev/null || exit 1
    done
    timeout "$template_timeout_s" wineserver -w
  ) 9>&- || { echo "wine-test.sh: making the Wine template failed; log: $template.log" >&2; return 1; }
  local user name
  for user in "$template"/drive_c/users/*/; do
    for name in "${linked_user_folders[@]}"; do
      if [ -L "$user$name" ]; then rm "$user$name" && mkdir "$user$name"; fi
    done
  done
  touch "$template/.complete"
}

# A copy of the template. The system DLLs are hard links: Wine only reads them (it rewrites them only
# when its own version changes, at wineboot), and copying them would take most of the time.
copy_template() {
  local template=$1 prefix=$2 linked=(drive_c/windows/system32 drive_c/windows/winsxs) folder excluded=()
  for folder in "${linked[@]}"; do excluded+=(--exclude="./$folder"); done
  mkdir -p "$prefix"
  tar -C "$template" --exclude=./.complete "${excluded[@]}" -cf - . | tar -C "$prefix" -xf - || return 1
  for folder in "${linked[@]}"; do
    [ -d "$template/$folder" ] && { cp -al "$template/$folder" "$prefix/$folder" || return 1; }
  done
  return 0
}

build_tree() {
  local folder=$PWD
  while [ "$folder" != / ]; do
    [ -f "$folder/CMakeCache.txt" ] && { echo "$folder"; return 0; }
    folder=$(dirname "$folder")
  done
  echo "wine-test.sh: no build tree above $PWD" >&2
  return 1
}

# What make_template_now gives every prefix, read back from the files Wine keeps: the registry (user.reg
# and system.reg, Wine's text form) and the per-user folders.
check_template() {
  local template=$1 faults=0 user name entry root key type data file line
  [ -f "$template/.complete" ] || { echo "$template: not made (no .complete)"; return 1; }
  for entry in "${template_values[@]}"; do
    IFS='|' read -r root key name type data <<<"$entry"
    file=$template/user.reg
    [ "$root" = HKLM ] && file=$template/system.reg
    # The files double each backslash of a key's name and quote a value's name and a string's data; a
    # number is dword: and eight hexadecimal digits.
    line="\"$name\"=\"$data\""
    [ "$type" = REG_DWORD ] && line=$(printf '"%s"=dword:%08x' "$name" "$data")
    section="[${key//\\/\\\\}]" line=$line awk '
      /^\[/ { in_key = index($0, ENVIRON["section"] " ") == 1; next }
      in_key && $0 == ENVIRON["line"] { found = 1 }
      END { exit !found }' "$file" ||
      { echo "$template: $root\\$key has no $name ($type) = \"$data\""; faults=1; }
  done
  for user in "$template"/drive_c/users/*/; do
    for name in "${linked_user_folders[@]}"; do
      [ -L "$user$name" ] && { echo "$user$name: a link ($(readlink "$user$name")), not a folder of the prefix"; faults=1; }
    done
  done
  return $faults
}

case ${1:-} in
  template)
    [ $# -eq 2 ] || { echo "usage: wine-test.sh template TEMPLATE_DIR" >&2; exit 2; }
    make_template "$(realpath -m "$2")"
    exit $?
    ;;
  copy)
    [ $# -eq 3 ] || { echo "usage: wine-test.sh copy TEMPLATE_DIR PREFIX" >&2; exit 2; }
    copy_template "$(realpath "$2")" "$3"
    exit $?
    ;;
  check)
    [ $# -eq 2 ] || { echo "usage: wine-test.sh check TEMPLATE_DIR" >&2; exit 2; }
    check_template "$(realpath -m "$2")"
    exit $?
    ;;
  run) shift ;;
  *) echo "usage: wine-test.sh template DIR | copy DIR PREFIX | check DIR | run [--name NAME] [--own-prefix] COMMAND..." >&2
     exit 2 ;;
esac

name=wine own_prefix=0
while [ $# -gt 0 ]; do
  case $1 in
    --name) name=$2; shift 2 ;;
    --own-prefix) own_prefix=1; shift ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "wine-test.sh run: no command" >&2; exit 2; }

tree=$(build_tree) || exit 1
template=$tree/wine-template
make_template "$template" || exit 1
mkdir -p "$tree/wine-tests"
session=$(mktemp -d "$tree/wine-tests/$name-XXXXXX")
export TORQUENIX_WINE_TEMPLATE=$template TORQUENIX_WINE_SESSION=$session
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}

status=1
command_text="$*"
finish() {
  [ $own_prefix -eq 0 ] && wineserver -k 2>/dev/null
  stop_private_display
  # Only a session that did not get here keeps the mark: its X server is then still running.
  rm -f "$session/xvfb.pid"
  if [ $status -eq 0 ]; then
    rm -rf "$session"
  else
    # A Windows program that Wine could not start exits with the low byte of the status (53: a file
    # not found, 66: a DLL's initialisation failed) and may print nothing: the code is the evidence.
    echo "wine-test.sh: ${command_text:0:300} exited with $status; the session's files are kept in $session" >&2
  fi
}
trap finish EXIT

start_private_display || exit 1
# For scripts/test.sh, which ends what a test stopped by ctest (at its timeout) left running.
echo "$xvfb_pid" >"$session/xvfb.pid"
if [ $own_prefix -eq 0 ]; then
  export WINEPREFIX=$session/prefix
  copy_template "$template" "$WINEPREFIX" || { echo "wine-test.sh: copying $template failed" >&2; exit 1; }
  # A persistent server and the services that the first Wine program starts, started here with their
  # output detached: otherwise they keep the test's output pipes open, and whoever reads them waits
  # until the session ends. The first program sets what the template holds already; its bound is the
  # template's, the start of a prefix being its first steps.
  wineserver -p >/dev/null 2>&1 </dev/null
  timeout "$template_timeout_s" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    >/dev/null 2>&1 </dev/null || { echo "wine-test.sh: the session's first Wine program failed" >&2; exit 1; }
fi
"$@"
status=$?
exit $status
