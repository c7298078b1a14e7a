#!/usr/bin/python3
"""Tests of the setup's bill of materials against facts from elsewhere.

    sbom_test.py --package DIR --bundle DIR --schema JSON --source-date-epoch N --commit ID

  - it validates against the SPDX 2.3 schema (python3-jsonschema), its licence expressions use only
    identifiers of the SPDX licence list and exceptions list as Debian ships them
    (node-spdx-license-ids, node-spdx-exceptions) or a LicenseRef it defines, and every relationship
    names an element the document holds;
  - its files are exactly the staged bundle, the installed file list and the uninstaller, and their
    SHA-256 is what sha256sum computes for them; the setup's too; a signed file's comment gives the
    SHA-256 of the bundle's unsigned file;
  - each Debian package's version, source package and architecture are what dpkg-query gives, and its
    purl says the same; OpenSSL's version is the one the bundle's notices give;
  - a file DEPENDS_ON exactly the shipped DLLs that objdump lists among its imports;
  - creation time and namespace come from the commit.
"""

import argparse
import datetime
import json
import pathlib
import re
import subprocess
import sys
import urllib.parse

import jsonschema

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def sha256sum(paths):
    out = subprocess.run(["sha256sum", "--", *map(str, paths)], capture_output=True, text=True, check=True).stdout
    return {line[66:]: line[:64] for line in out.splitlines()}


def objdump_imports(path):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(path)], capture_output=True, text=True).stdout
    return {m.lower() for m in re.findall(r"^\s*DLL Name: (\S+)$", out, re.M)}


def licence_identifiers(expression):
    return [t for t in re.split(r"[\s()]+", expression) if t and t not in ("AND", "OR", "WITH")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--package", required=True, type=pathlib.Path)
    parser.add_argument("--bundle", required=True, type=pathlib.Path)
    parser.add_argument("--schema", required=True, type=pathlib.Path)
    parser.add_argument("--source-date-epoch", required=True, type=int)
    parser.add_argument("--commit", required=True)
    args = parser.parse_args()

    setups = sorted(args.package.glob("*-setup.exe"))
    if len(setups) != 1:
        print("FAILED: expected one setup in %s (make package)" % args.package)
        return 1
    setup = setups[0]
    document_path = args.package / (setup.name[:-4] + ".spdx.json")
    if not document_path.is_file():
        print("FAILED: no bill of materials %s" % document_path)
        return 1
    document = json.loads(document_path.read_text(encoding="utf-8"))

    validator = jsonschema.Draft7Validator(json.loads(args.schema.read_text()))
    for error in sorted(validator.iter_errors(document), key=str)[:20]:
        check(False, "schema: %s at %s" % (error.message, "/".join(map(str, error.absolute_path))))
    # A document that lacks what the schema requires fails it: the schema is not a formality.
    broken = dict(document, files=[{k: v for k, v in f.items() if k != "checksums"} for f in document["files"]])
    check(not validator.is_valid(broken), "the schema accepts files without checksums")
    check(not validator.is_valid(dict(document, spdxVersion="SPDX-2.2")), "the schema accepts another version")

    ids = {"SPDXRef-DOCUMENT"} | {p["SPDXID"] for p in document["packages"]} | {f["SPDXID"] for f in document["files"]}
    check(len(ids) == 1 + len(document["packages"]) + len(document["files"]), "an SPDXID is used twice")
    for r in document["relationships"]:
        check(r["spdxElementId"] in ids and r["relatedSpdxElement"] in ids, "relationship to nowhere: %s" % r)

    known = set(json.loads(pathlib.Path("/usr/share/nodejs/spdx-license-ids/index.json").read_text()))
    exceptions = set(json.loads(pathlib.Path("/usr/share/nodejs/spdx-exceptions/index.json").read_text()))
    refs = {e["licenseId"] for e in document.get("hasExtractedLicensingInfos", [])}
    for package in document["packages"]:
        for field in ("licenseConcluded", "licenseDeclared"):
            expression = package[field]
            if expression in ("NOASSERTION", "NONE"):
                continue
            for token in licence_identifiers(expression):
                check(token in known or token in exceptions or token in refs,
                      "%s: %s %r is not an SPDX licence identifier" % (package["name"], field, token))

    # Files: the staged bundle in the build's folder, the launcher at the top (the bundle's copy) and the
    # uninstaller, as shipped.
    staging = args.package / "staging"
    build_folder = "app-" + setup.name.split("-")[1]
    staged = {"%s/%s" % (build_folder, p.relative_to(staging).as_posix()): p
              for p in sorted(staging.rglob("*")) if p.is_file()}
    bundle_of = {name: args.bundle / name[len(build_folder) + 1:] for name in staged}
    staged["TORQUENIX.exe"] = staging / "launcher" / "TORQUENIX.exe"
    bundle_of["TORQUENIX.exe"] = args.bundle / "launcher" / "TORQUENIX.exe"
    files = {f["fileName"][2:]: f for f in document["files"]}
    extra = set(files) - set(staged)
    check(set(staged) <= set(files), "staged files missing from the bill: %s" % sorted(set(staged) - set(files)))
    check(extra == {"desinstalar.exe"}, "files besides the staged ones: %s" % sorted(extra))
    on_disk = dict(staged)
    on_disk["desinstalar.exe"] = args.package / "nsis" / "signed-uninstaller.exe"
    sums = sha256sum(list(on_disk.values()) + [setup] + list(bundle_of.values()))
    for name, entry in files.items():
        value = {c["algorithm"]: c["checksumValue"] for c in entry["checksums"]}
        if name in on_disk:
            check(value.get("SHA256") == sums[str(on_disk[name])], "%s: SHA-256 differs from sha256sum's" % name)
        if name in staged and staged[name].read_bytes()[:2] == b"MZ":
            check(sums[str(bundle_of[name])] in entry.get("comment", ""),
                  "%s: its comment does not give the unsigned bundle file's SHA-256" % name)
    setup_package = next(p for p in document["packages"] if p.get("packageFileName") == setup.name)
    check(setup_package["checksums"][0]["checksumValue"] == sums[str(setup)], "the setup's SHA-256 differs")

    # Debian packages as dpkg-query knows them.
    notices = (args.bundle / "THIRD-PARTY-NOTICES.txt").read_text(encoding="utf-8")
    debian = [p for p in document["packages"] if p.get("supplier") == "Organization: Debian"]
    check(len(debian) >= 8, "only %d Debian packages" % len(debian))
    for package in debian:
        purl = package["externalRefs"][0]["referenceLocator"]
        match = re.fullmatch(r"pkg:deb/debian/([^@]+)@([^?]+)\?(.*)", purl)
        if not check(match is not None, "%s: purl %s" % (package["name"], purl)):
            continue
        name, version = urllib.parse.unquote(match.group(1)), urllib.parse.unquote(match.group(2))
        qualifiers = dict(q.split("=") for q in match.group(3).split("&"))
        check(name == package["name"] and version == package["versionInfo"], "%s: purl %s says otherwise" % (name, purl))
        if qualifiers["arch"] == "source":
            check(re.search(r"^\d+\. OpenSSL\n   Version: %s " % re.escape(version), notices, re.M) is not None,
                  "%s %s is not the OpenSSL version of the notices" % (name, version))
            continue
        fields = subprocess.run(["dpkg-query", "-W", "-f", "${Version}\t${Architecture}\t${source:Package} ${source:Version}",
                                 name], capture_output=True, text=True).stdout.split("\t")
        check(fields[:2] == [version, qualifiers["arch"]], "%s: %s, dpkg-query says %s" % (name, purl, fields))
        check(package["sourceInfo"].endswith("source package " + fields[2]),
              "%s: source %r, dpkg-query says %s" % (name, package["sourceInfo"], fields[2]))

    # DEPENDS_ON: the shipped DLLs among each file's imports, as objdump reads them.
    by_id = {f["SPDXID"]: f["fileName"][2:] for f in document["files"]}
    shipped_names = {pathlib.PurePosixPath(n).name.lower() for n in files}
    for name, path in staged.items():
        if path.read_bytes()[:2] != b"MZ":
            continue
        expected = {d for d in objdump_imports(path) if d in shipped_names}
        listed = {pathlib.PurePosixPath(by_id[r["relatedSpdxElement"]]).name.lower() for r in document["relationships"]
                  if r["relationshipType"] == "DEPENDS_ON" and by_id.get(r["spdxElementId"]) == name}
        check(listed == expected, "%s DEPENDS_ON %s, its imports say %s" % (name, sorted(listed), sorted(expected)))
    vexolt_deps = [r for r in document["relationships"] if r["relationshipType"] == "DEPENDS_ON"
                   and by_id.get(r["spdxElementId"]) == build_folder + "/vexolt_plugin.dll"]
    check(any(by_id[r["relatedSpdxElement"]] == build_folder + "/libcrypto-3-x64.dll" for r in vexolt_deps),
          "vexolt_plugin.dll does not DEPENDS_ON libcrypto-3-x64.dll")
    contains = {(by_id.get(r["spdxElementId"]), r["relatedSpdxElement"]) for r in document["relationships"]
                if r["relationshipType"] == "CONTAINS"}
    openssl = next((p["SPDXID"] for p in debian if p["name"] == "openssl"), None)
    check((build_folder + "/libcrypto-3-x64.dll", openssl) in contains,
          "libcrypto-3-x64.dll does not CONTAIN the openssl package")

    # From the commit, not the clock.
    created = datetime.datetime.fromtimestamp(args.source_date_epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    check(document["creationInfo"]["created"] == created, "created %s, the commit's time is %s"
          % (document["creationInfo"]["created"], created))
    check(document["documentNamespace"].endswith("/" + args.commit), "the namespace does not name the commit")

    print("%d files, %d packages, %d relationships" % (len(files), len(document["packages"]),
                                                       len(document["relationships"])))
    for failure in failures:
        print("FAILED: %s" % failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
