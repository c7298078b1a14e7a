#!/usr/bin/env bash
# Fetches Debian 13's openssl source package of OpenSSL's long-term-support series, once per Debian
# version, into a cache outside the checkout. Prints the path of its .dsc on stdout (unpack it with
# `dpkg-source -x`); everything else goes to stderr. The version is the newest of the series whose
# files the mirror delivers: the index may list a version before the mirror has its files.
#
# The whole source package is used, Debian's patches included: Debian's security updates of a
# stable release carry their fixes as patches on the upstream tarball. Debian's other patches only
# add its own Configure targets, man page sections, 32-bit x86 assembler changes and drop
# -Bsymbolic; none of these changes our two builds' behaviour.
set -euo pipefail

exec 3>&1 1>&2

readonly series=3.5
readonly suite=trixie
readonly sources_file=/etc/apt/sources.list.d/torquenix-openssl-$suite-src.sources

log() { printf 'openssl-source: %s\n' "$*"; }
die() { log "error: $*"; exit 1; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# Debian versions of the source package in the series, newest first (apt lists them in index order).
ListedVersions() {
  local listed=() sorted=() v i
  mapfile -t listed < <(apt-cache showsrc --only-source openssl 2>/dev/null |
    sed -n 's/^Version: //p' | grep "^$series\." | awk '!seen[$0]++')
  for v in "${listed[@]}"; do
    i=${#sorted[@]}
    while [ "$i" -gt 0 ] && dpkg --compare-versions "$v" gt "${sorted[i - 1]}"; do
      sorted[i]=${sorted[i - 1]}
      i=$((i - 1))
    done
    sorted[i]=$v
  done
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# Adds deb-src entries for the suite (and its security updates) in a file of their own, leaving
# the original sources untouched, and reads the index.
AddSuiteSources() {
  log "adding $sources_file"
  as_root tee "$sources_file" >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $suite-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  log "updating the apt package lists"
  as_root apt-get update -qq
}

cache_root=${TORQUENIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/torquenix}
store=$cache_root/openssl-source
mkdir -p "$store"

[ -f "$sources_file" ] || AddSuiteSources
mapfile -t versions < <(ListedVersions)
[ ${#versions[@]} -gt 0 ] || die "the apt index lists no openssl $series source package"

for version in "${versions[@]}"; do
  dsc=$store/$version/openssl_${version#*:}.dsc
  if [ -f "$dsc" ]; then
    echo "$dsc" >&3
    exit 0
  fi
  # A version whose files were missing is tried again after an hour, not on every build.
  unavailable=$store/.unavailable-$version
  if [ -n "$(find "$unavailable" -mmin -60 2>/dev/null)" ]; then
    continue
  fi
  # The download folder lies beside the store so that moving it into place is atomic.
  work=$(mktemp -d "$store/.download-XXXXXX")
  log "fetching openssl $version"
  if (cd "$work" && apt-get source --download-only -qq "openssl=$version") && [ -f "$work/${dsc##*/}" ]; then
    chmod 755 "$work"
    if ! mv -T "$work" "$store/$version" 2>/dev/null; then
      rm -rf "$work" # another run stored the same version first
    fi
    echo "$dsc" >&3
    exit 0
  fi
  rm -rf "$work"
  touch "$unavailable"
  log "openssl $version did not arrive; trying the next older version"
done
die "none of the listed openssl $series versions arrived: ${versions[*]}"
