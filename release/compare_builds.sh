#!/usr/bin/env bash
# Compares two Windows build trees file by file, as make reproducibility-check does after its two builds:
#   compare_builds.sh FIRST SECOND     (each a build/windows folder, with bundle/ and package/)
# Prints, per file of bundle/, "identical" or where the two first differ (or which build alone has it),
# then whether the bills of materials in package/ agree apart from the signed files' hashes (each build
# signs with its own throwaway certificate). Exits 1 when anything differs.
set -euo pipefail
first=$1
second=$2

status=0
identical=0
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
    size_a=$(stat -c %s "$a")
    size_b=$(stat -c %s "$b")
    # cmp -l lists the differing bytes (1-based offsets) in words of no locale or version.
    offset=$(cmp -l "$a" "$b" 2>/dev/null | awk 'NR == 1 { print $1 - 1; exit }' || true)
    # None listed: one is the start of the other, and they part where the shorter ends.
    [ -n "$offset" ] || offset=$((size_a < size_b ? size_a : size_b))
    printf '  %-50s DIFFERS, first at offset %s (of %s and %s bytes)\n' "$name" "$offset" "$size_a" "$size_b"
    status=1
  fi
done < <({ (cd "$first/bundle" && find . -type f); (cd "$second/bundle" && find . -type f); } |
          sed 's|^\./||' | LC_ALL=C sort -u)

# The bills of materials, without what the signatures change: the hashes of the signed files and of
# the setup.
echo
/usr/bin/python3 - "$first/package" "$second/package" <<'PY' || status=1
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
PY
echo
echo "$identical files identical"
exit $status
