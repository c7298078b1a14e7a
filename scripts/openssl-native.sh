#!/usr/bin/env bash
# Builds OpenSSL for this Linux machine from the Debian source package that
# scripts/openssl-source.sh fetches, once per Debian version and build recipe, into a cache outside
# the checkout, so that the native and sanitizer builds run the same release as the Windows one
# instead of the system's.
# Prints the install prefix on stdout; everything else goes to stderr.
#
# Prefix layout: include/openssl/*.h, lib/libcrypto.so.3 (with libssl.so.3 for the command line),
# bin/openssl (the command line: the tests make bundles with it that older releases cannot write).
set -euo pipefail

exec 3>&1 1>&2

readonly stamp_name=.complete

log() { printf 'openssl-native: %s\n' "$*"; }
die() { log "error: $*"; exit 1; }

dsc=$("$(dirname "${BASH_SOURCE[0]}")/openssl-source.sh")
version=$(basename "$dsc" .dsc)
version=${version#openssl_}

cache_root=${TORQUENIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/torquenix}
recipe_hash=$(sha256sum "${BASH_SOURCE[0]}" | cut -c 1-12)
prefix=$cache_root/openssl-linux-x86_64-$version-$recipe_hash

# The prefix is compiled in (configuration file, and the RPATH that lets bin/openssl find its
# libraries), so the build names its final place. no-module links the legacy provider into
# libcrypto itself: OSSL_PROVIDER_load(NULL, "legacy") finds it without a modules folder.
readonly configure_options=(
  linux-x86_64 "--prefix=$prefix" --libdir=lib
  shared no-module no-tests no-docs
  "-Wl,-rpath,$prefix/lib"
)

if [ -f "$prefix/$stamp_name" ]; then
  echo "$prefix" >&3
  exit 0
fi

start=$SECONDS
mkdir -p "$cache_root"
# The work folder lies beside the prefix so that moving the finished install into place is atomic.
work=$(mktemp -d "$cache_root/.openssl-build-XXXXXX")
trap 'rm -rf "$work"' EXIT

src=$work/openssl
log "unpacking openssl $version"
dpkg-source -x "$dsc" "$src" >/dev/null

log "configuring: ${configure_options[*]}"
(cd "$src" && perl ./Configure "${configure_options[@]}")
# The command's rule builds the shared libraries it links; the static libraries and the engines that
# the usual targets add are not needed.
log "building libcrypto, libssl and the openssl command"
make -C "$src" -j2 build_generated
make -C "$src" -j2 apps/openssl

staged=$work/prefix
mkdir -p "$staged/include/openssl" "$staged/lib" "$staged/bin"
cp "$src"/include/openssl/*.h "$staged/include/openssl/"
cp -P "$src"/libcrypto.so* "$src"/libssl.so* "$staged/lib/"
cp "$src/apps/openssl" "$staged/bin/"
touch "$staged/$stamp_name"
if mv -T "$staged" "$prefix" 2>/dev/null; then
  # The command names the release it was built with and the library it runs on, which its RPATH
  # finds (it names the final place): the same one, unless the system's was loaded.
  text=$(sed -n 's/^# *define OPENSSL_VERSION_TEXT "\(.*\)"/\1/p' "$prefix/include/openssl/opensslv.h")
  if [ "$("$prefix/bin/openssl" version)" != "$text (Library: $text)" ]; then
    rm -rf "$prefix"
    die "bin/openssl does not run on the libraries beside it"
  fi
elif [ ! -f "$prefix/$stamp_name" ]; then
  die "$prefix exists but holds no finished install"
fi # else another run finished the same build first

log "built openssl $version for this machine in $((SECONDS - start)) s"
echo "$prefix" >&3
