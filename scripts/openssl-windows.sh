#!/usr/bin/env bash
# Builds OpenSSL's libcrypto for 64-bit Windows from the Debian source package that
# scripts/openssl-source.sh fetches, with the mingw-w64 cross compiler, once per Debian version and
# build recipe, into a cache outside the checkout. Prints the install prefix on stdout; everything
# else goes to stderr.
#
# Prefix layout: include/openssl/*.h, lib/libcrypto.dll.a (import library), bin/libcrypto-3-x64.dll,
# and in share/doc/openssl what the bundle's third-party notices say of it: the source's LICENSE.txt
# and README.md (its copyright lines), Debian's copyright file, source-version (the source
# package's name and Debian version, one line: "openssl 3.5.7-1~deb13u2") and source-date-epoch (the
# date the DLL says it was built on, in seconds since 1970).
set -euo pipefail

exec 3>&1 1>&2

readonly cross_prefix=x86_64-w64-mingw32-
# no-module links the legacy provider into libcrypto itself, so nothing has to be shipped beside the
# DLL: a program loads it by name with OSSL_PROVIDER_load(NULL, "legacy").
# The directories compiled into the DLL (configuration file, modules, engines) lie under
# C:/Program Files/OpenSSL, which only an administrator can write; the Unix-style defaults would
# name \usr\local on the current drive, which any user can create. The target reads relative
# --openssldir and --libdir against the prefix.
# The DLL is rebuilt byte for byte from the same source (see the README): its PE header and export
# table carry no link time (--no-insert-timestamp writes zero), and the one date OpenSSL compiles in
# ("built on", from SOURCE_DATE_EPOCH) is the source package's own, from its Debian changelog. The
# build compiles with paths relative to the unpacked source, so the random work folder leaves no trace.
# The linker strips the symbol table, as for our own binaries: the file then ends on its 512-byte
# alignment, so that taking a signature out of a signed copy gives this file back exactly (strip(1)
# afterwards would stamp the time again).
readonly configure_options=(
  mingw64 "--cross-compile-prefix=${cross_prefix}"
  "--prefix=C:/Program Files/OpenSSL" --openssldir=ssl --libdir=lib
  shared no-module no-tests
  -Wl,--no-insert-timestamp -Wl,--strip-all
)
readonly dll_name=libcrypto-3-x64.dll
readonly import_lib=libcrypto.dll.a
readonly stamp_name=.complete

log() { printf 'openssl-windows: %s\n' "$*"; }
die() { log "error: $*"; exit 1; }

# Fails unless the DLL imports system libraries only: a Windows machine has no mingw runtime DLLs.
CheckImports() {
  local dll=$1 name
  while read -r name; do
    case ${name,,} in
      kernel32.dll | advapi32.dll | user32.dll | gdi32.dll | ws2_32.dll | crypt32.dll | msvcrt.dll) ;;
      *) die "$dll imports $name, which a Windows machine may lack" ;;
    esac
  done < <("${cross_prefix}objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
}

dsc=$("$(dirname "${BASH_SOURCE[0]}")/openssl-source.sh")
version=$(basename "$dsc" .dsc)
version=${version#openssl_}

recipe_hash=$({ printf '%s\n' "${configure_options[@]}"; cat "${BASH_SOURCE[0]}"; } | sha256sum | cut -c 1-12)
cache_root=${TORQUENIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/torquenix}
prefix=$cache_root/openssl-mingw64-$version-$recipe_hash

if [ -f "$prefix/$stamp_name" ]; then
  echo "$prefix" >&3
  exit 0
fi

start=$SECONDS
mkdir -p "$cache_root"
# The work folder lies beside the prefix so that moving the finished install into place is atomic.
work=$(mktemp -d "$cache_root/.openssl-build-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/prefix"

src=$work/openssl
log "unpacking openssl $version"
dpkg-source --quiet -x "$dsc" "$src" >/dev/null
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog --file "$src/debian/changelog" --show-field Timestamp)
export SOURCE_DATE_EPOCH LC_ALL=C TZ=UTC

log "configuring: ${configure_options[*]}"
(cd "$src" && perl ./Configure "${configure_options[@]}")
# The import library's rule builds the DLL; the static library, libssl, the apps and the docs that
# the usual targets add are not needed.
log "building $dll_name"
make -C "$src" -j2 build_generated
make -C "$src" -j2 "$import_lib"
CheckImports "$src/$dll_name"

mkdir -p "$work/prefix/include/openssl" "$work/prefix/lib" "$work/prefix/bin"
cp "$src"/include/openssl/*.h "$work/prefix/include/openssl/"
cp "$src/$import_lib" "$work/prefix/lib/"
cp "$src/$dll_name" "$work/prefix/bin/"
doc=$work/prefix/share/doc/openssl
mkdir -p "$doc"
cp "$src/LICENSE.txt" "$src/README.md" "$doc/"
cp "$src/debian/copyright" "$doc/copyright"
printf 'openssl %s\n' "$version" >"$doc/source-version"
printf '%s\n' "$SOURCE_DATE_EPOCH" >"$doc/source-date-epoch"
touch "$work/prefix/$stamp_name"
if ! mv -T "$work/prefix" "$prefix" 2>/dev/null; then
  # Another run may have finished the same build first.
  [ -f "$prefix/$stamp_name" ] || die "$prefix exists but holds no finished install"
fi

log "built openssl $version for Windows in $((SECONDS - start)) s"
echo "$prefix" >&3
