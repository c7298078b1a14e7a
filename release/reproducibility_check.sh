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
# certificate). Exits 1 when anything differs; the folders are then kept for a look.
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
identical=0
echo
echo "Files of build/windows/bundle:"
while IFS= read -r name; do
  a=$first/bundle/$name
  b=$second/bundle/$name
  if [ ! -f "$a" ] || [ ! -f "$b" ]; then
    printf '  %-50s only in the %s build\n' "$name" "$([ -f "$a" ] && echo first || echo second)"
    status=1
  elif cmp -s "$a" "$b"; then
    printf '  %-50s identical (%s bytes)\n' "$name" "$(stat -c %s "$a")"
    identical=$((identical + 1))
  else
    offset=$(cmp "$a" "$b" 2>/dev/null | sed -n 's/.* differ: byte \([0-9]*\),.*/\1/p' || true)
    printf '  %-50s DIFFERS, first at offset %s (of %s and %s bytes)\n' "$name" "$((${offset:-1} - 1))" \
      "$(stat -c %s "$a")" "$(stat -c %s "$b")"
    status=1
  fi
done < <({ (cd "$first/bundle" && find . -type f); (cd "$second/bundle" && find . -type f); } |
          sed 's|^\./||' | LC_ALL=C sort -u)

# The bills of materials, without what the signatures change: the hashes of the signed files and of
# the setup.
echo
/usr/bin/python3 - "$first/package" "$second/package" <<'EOF' || status=1
import json, pathlib, sys

def unsigned_view(folder):
    path = next(pathlib.Path(folder).glob("*-setup.spdx.json"))
    document = json.loads(path.read_text(encoding="utf-8"))
    for f in document["files"]:
        comment = f.get("comment", "")
        if comment.startswith("Authenticode-signed") or (comment.startswith("Written by the setup")
                                                          and f["fileName"].endswith(".exe")):
            f["checksums"] = "(signed)"
    for p in document["packages"]:
        if p.get("packageFileName", "").endswith("-setup.exe"):
            p["checksums"] = "(signed)"
    return path.name, document

name_a, a = unsigned_view(sys.argv[1])
name_b, b = unsigned_view(sys.argv[2])
if name_a == name_b and a == b:
    print("Bill of materials %s: identical apart from the signed files' hashes" % name_a)
    sys.exit(0)
print("Bill of materials: DIFFERS apart from the signed files' hashes")
for key in sorted(set(a) | set(b)):
    if a.get(key) != b.get(key):
        print("  differs in %s" % key)
sys.exit(1)
EOF

echo
total=$((SECONDS - started))
if [ $status -eq 0 ]; then
  echo "reproducibility-check: every file identical ($identical files) in $((total / 60)) min $((total % 60)) s"
  rm -rf "$work"
else
  echo "reproducibility-check: DIFFERENCES found, in $((total / 60)) min $((total % 60)) s; the builds are kept in $work"
fi
exit $status
