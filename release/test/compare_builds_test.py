#!/usr/bin/python3
"""release/compare_builds.sh, the comparison of make reproducibility-check, on small made-up build trees.

    compare_builds_test.py --script release/compare_builds.sh

Each case makes two trees (bundle/ and package/ with a bill of materials), changes one thing in one of
them and checks the script's exit code and its line about that thing; the offset of a changed byte is
found here by comparing the bytes in Python. Prints one line per case and "N passed, M failed".
"""

import argparse
import copy
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

BILL = "TORQUENIX-1.2.3.4-setup.spdx.json"
SIGNED_COMMENT = "Authenticode-signed. Without its signature it is the file a build of this commit makes."


def bundle_files():
    data = bytes(range(256)) * 16
    return {"TORQUENIX.exe": data, "data/app.so": data[::-1], "THIRD-PARTY-NOTICES.txt": b"notices\n"}


def bill():
    return {"spdxVersion": "SPDX-2.3", "name": "TORQUENIX-1.2.3.4-setup",
            "files": [{"fileName": "./TORQUENIX.exe", "comment": SIGNED_COMMENT,
                       "checksums": [{"algorithm": "SHA256", "checksumValue": "a" * 64}]},
                      {"fileName": "./THIRD-PARTY-NOTICES.txt",
                       "checksums": [{"algorithm": "SHA256", "checksumValue": "b" * 64}]}],
            "packages": [{"name": "libfmt-dev", "versionInfo": "9.1.0+ds1-2"},
                         {"name": "TORQUENIX setup", "packageFileName": "TORQUENIX-1.2.3.4-setup.exe",
                          "checksums": [{"algorithm": "SHA256", "checksumValue": "c" * 64}]}]}


def write_tree(root, files, document):
    for name, data in files.items():
        path = root / "bundle" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    (root / "package").mkdir(parents=True)
    (root / "package" / BILL).write_text(json.dumps(document))


def first_difference(a, b):
    return next(i for i, (x, y) in enumerate(zip(a, b)) if x != y)


def changed_byte(files, document):
    data = bytearray(files["TORQUENIX.exe"])
    data[1234] ^= 0x40
    files["TORQUENIX.exe"] = bytes(data)
    offset = first_difference(bundle_files()["TORQUENIX.exe"], files["TORQUENIX.exe"])
    return r"TORQUENIX\.exe +DIFFERS, first at offset %d \(of 4096 and 4096 bytes\)" % offset


def longer(files, document):
    files["data/app.so"] += b"\0" * 8
    return r"data/app\.so +DIFFERS, first at offset 4096 \(of 4096 and 4104 bytes\)"


def changed_signed_hash(files, document):
    document["files"][0]["checksums"][0]["checksumValue"] = "d" * 64
    document["packages"][1]["checksums"][0]["checksumValue"] = "e" * 64
    return r"Bill of materials %s: identical apart from the signed files' hashes" % re.escape(BILL)


def changed_unsigned_hash(files, document):
    document["files"][1]["checksums"][0]["checksumValue"] = "f" * 64
    return r"Bill of materials: DIFFERS apart from the signed files' hashes\n  differs in files"


def changed_version(files, document):
    document["packages"][0]["versionInfo"] = "9.1.0+ds1-3"
    return r"Bill of materials: DIFFERS apart from the signed files' hashes\n  differs in packages"


# (name, which tree is changed, the change, exit code): the change returns the line expected.
CASES = [
    ("nothing changed", "second", lambda files, document: r"3 files identical", 0),
    ("one byte differs", "second", changed_byte, 1),
    ("one file longer", "second", longer, 1),
    ("a file only in the first", "second", lambda files, document: files.pop("data/app.so") and
     r"data/app\.so +only in the first build", 1),
    ("a file only in the second", "first", lambda files, document: files.pop("THIRD-PARTY-NOTICES.txt") and
     r"THIRD-PARTY-NOTICES\.txt +only in the second build", 1),
    ("a signed file's hash in the bill", "second", changed_signed_hash, 0),
    ("an unsigned file's hash in the bill", "second", changed_unsigned_hash, 1),
    ("a package's version in the bill", "first", changed_version, 1),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True, type=pathlib.Path)
    args = parser.parse_args()
    passed = failed = 0
    for name, changed, change, code in CASES:
        with tempfile.TemporaryDirectory() as work:
            trees = {"first": pathlib.Path(work) / "a", "second": pathlib.Path(work) / "b/another/longer"}
            expected = None
            for which, root in trees.items():
                files, document = bundle_files(), copy.deepcopy(bill())
                if which == changed:
                    expected = change(files, document)
                write_tree(root, files, document)
            result = subprocess.run([str(args.script), str(trees["first"]), str(trees["second"])],
                                    capture_output=True, text=True, timeout=60, env=dict(os.environ, LC_ALL="C"))
            problems = []
            if result.returncode != code:
                problems.append("exit code %d, not %d" % (result.returncode, code))
            if not re.search(expected, result.stdout):
                problems.append("no line matching %r" % expected)
            if problems:
                print("FAIL %s: %s; it printed:\n%s%s" % (name, "; ".join(problems), result.stdout, result.stderr))
                failed += 1
            else:
                print("ok   %s" % name)
                passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
