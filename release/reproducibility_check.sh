#!/usr/bin/env bash
# make reproducibility-check: builds the Windows bundle, the setup and its bill of materials twice from
# clean clones of HEAD, and compares them. The two builds differ in everything that must not matter:
# the folder (paths of different lengths), the time (one after the other, and another time zone), the
# umask and the locale; each has its own empty OpenSSL cache (TORQUENIX_CACHE), so libcrypto is built
# twice too. Debian's openssl source package is copied into both from this machine's cache rather than
# fetched twice: the check is about the builds, and the source package is signed by Debian.
#
# Prints, per file of build/windows/bundle, "identical" or where the two first differ, then whether the
# bills of materials agree apart from the signed files' hashes (each build signs with its own throwaway
# certificate): release/compare_builds.sh, tested on its own. Exits 1 when anything differs; the folders
# are then kept for a look.
# Not part of make test: it takes two first builds (two OpenSSL builds among them).
set -euo pipefail

repo=$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse HEAD)
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "reproducibility-check: note: uncommitted changes are not part of the check, which builds $commit"
fi
cache=${TORQUENIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/torquenix}
native_prefix=$("$repo/scripts/openssl-native.sh")
jobs=${JOBS:-$(nproc)}

work=$(mktemp -d "${TMPDIR:-/tmp}/torquenix-reproducibility-XXXXXX")
started=$SECONDS

# The update keys compiled into the program are an input like the source: a release names its real
# public keys (TORQUENIX_UPDATE_PUBLIC_KEYS); without them both builds get the same throwaway one, made
# here, rather than each its own.
update_keys=${TORQUENIX_UPDATE_PUBLIC_KEYS:-}
if [ -z "$update_keys" ]; then
  openssl genpkey -algorithm ed25519 -out "$work/update-key.pem" 2>/dev/null
  openssl pkey -in "$work/update-key.pem" -pubout -out "$work/update-key.pub.pem"
  update_keys=$work/update-key.pub.pem
fi

# build NAME FOLDER UMASK LOCALE TZ: one clean build in FOLDER, its log in $work/NAME.log.
build() {
  local name=$1 folder=$2 mask=$3 locale=$4 zone=$5
  local own_cache=$work/$name-cache
  mkdir -p "$own_cache" "$(dirname "$folder")"
  cp -a "$cache/openssl-source" "$own_cache/"
  echo "reproducibility-check: $name: building $commit in $folder (umask $mask, LC_ALL=$locale, TZ=$zone)"
  (
    umask "$mask"
    export LC_ALL=$locale TZ=$zone TORQUENIX_CACHE=$own_cache
    unset SOURCE_DATE_EPOCH
    git clone --quiet --no-checkout "$repo" "$folder"
    git -C "$folder" checkout --quiet --detach "$commit"
    cd "$folder"
    prefix=$(scripts/openssl-windows.sh)
    cmake --preset windows -DTORQUENIX_BUNDLE_ONLY=OFF -DOPENSSL_WINDOWS_PREFIX="$prefix" \
      -DOPENSSL_NATIVE_PREFIX="$native_prefix" -DTORQUENIX_UPDATE_PUBLIC_KEYS="$update_keys"
    cmake --build build/windows -j "$jobs" --target setup
  ) >"$work/$name.log" 2>&1 || {
    echo "reproducibility-check: $name: the build failed; its log: $work/$name.log" >&2
    tail -n 20 "$work/$name.log" >&2
    exit 2
  }
}

build first "$work/a/TORQUENIX" 022 C.UTF-8 UTC
build second "$work/b/in-another-folder-with-a-longer-name/TORQUENIX" 077 C America/Sao_Paulo

first=$work/a/TORQUENIX/build/windows
second="$work/b/in-another-folder-with-a-longer-name/TORQUENIX/build/windows"
status=0
echo
"$repo/release/compare_builds.sh" "$first" "$second" || status=1

echo
total=$((SECONDS - started))
if [ $status -eq 0 ]; then
  echo "reproducibility-check: every file identical in $((total / 60)) min $((total % 60)) s"
  rm -rf "$work"
else
  echo "reproducibility-check: DIFFERENCES found, in $((total / 60)) min $((total % 60)) s; the builds are kept in $work"
fi
exit $status
