#!/usr/bin/python3
"""Tests of the setup's bill of materials against facts from elsewhere.

    sbom_test.py --package DIR --bundle DIR --schema JSON --source-date-epoch N --commit ID

  - it validates against the SPDX 2.3 schema (python3-jsonschema), its licence expressions use only
    identifiers of the SPDX licence list and exceptions list as Debian ships them
    (node-spdx-license-ids, node-spdx-exceptions) or a LicenseRef it defines, and every relationship
    names an element the document holds;
  - its required fields and enumerations are those of the published SPDX 2.3 text, pinned below in a
    table with the clause of each (the schema above is the project's own transcription: the table
    holds it to the text, and the document to the table);
  - its files are exactly the staged bundle, the installed file list and the uninstaller, and their
    SHA-256 and SHA-1 are what sha256sum and sha1sum compute for them; the setup's SHA-256 too; a
    signed file's comment gives the SHA-256 of the bundle's unsigned file;
  - the setup CONTAINS each of its files, and each file CONTAINS exactly the packages that the
    bundle's third-party notices name for that file;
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

# What the published SPDX 2.3 text (https://spdx.github.io/spdx-spec/v2.3/) requires, read from its
# clauses' metadata tables ("Required: Yes") and the values it lists, written out here by hand: an
# oracle beside the project's schema, which the table pins. (where in the schema, what, values, clause)
SPDX_2_3 = [
    ("", "required", {"spdxVersion", "dataLicense", "SPDXID", "name", "documentNamespace", "creationInfo"},
     "6.1-6.5 SPDX version, data license, SPDX identifier, document name, document namespace; 6.8-6.9"),
    ("properties/creationInfo", "required", {"creators", "created"}, "6.8 Creator, 6.9 Created"),
    ("definitions/package", "required", {"SPDXID", "name", "downloadLocation"},
     "7.1 Package name, 7.2 Package SPDX identifier, 7.7 Package download location"),
    ("definitions/file", "required", {"SPDXID", "fileName", "checksums"},
     "8.1 File name, 8.2 File SPDX identifier, 8.4 File checksum"),
    ("definitions/relationship", "required", {"spdxElementId", "relationshipType", "relatedSpdxElement"},
     "11.1 Relationship"),
    ("properties/hasExtractedLicensingInfos/items", "required", {"licenseId", "extractedText"},
     "10.1 License identifier, 10.2 Extracted text"),
    ("definitions/checksum/properties/algorithm", "enum",
     {"SHA1", "SHA224", "SHA256", "SHA384", "SHA512", "SHA3-256", "SHA3-384", "SHA3-512", "BLAKE2b-256",
      "BLAKE2b-384", "BLAKE2b-512", "BLAKE3", "MD2", "MD4", "MD5", "MD6", "ADLER32"},
     "7.10 Package checksum, 8.4 File checksum"),
    ("definitions/package/properties/primaryPackagePurpose", "enum",
     {"APPLICATION", "FRAMEWORK", "LIBRARY", "CONTAINER", "OPERATING-SYSTEM", "DEVICE", "FIRMWARE", "SOURCE",
      "ARCHIVE", "FILE", "INSTALL", "OTHER"}, "7.24 Primary package purpose"),
    ("definitions/file/properties/fileTypes/items", "enum",
     {"SOURCE", "BINARY", "ARCHIVE", "APPLICATION", "AUDIO", "IMAGE", "TEXT", "VIDEO", "DOCUMENTATION", "SPDX",
      "OTHER"}, "8.3 File type"),
    ("definitions/annotation/properties/annotationType", "enum", {"REVIEW", "OTHER"}, "12.3 Annotation type"),
    ("definitions/relationship/properties/relationshipType", "enum",
     {"DESCRIBES", "DESCRIBED_BY", "CONTAINS", "CONTAINED_BY", "DEPENDS_ON", "DEPENDENCY_OF",
      "DEPENDENCY_MANIFEST_OF", "BUILD_DEPENDENCY_OF", "DEV_DEPENDENCY_OF", "OPTIONAL_DEPENDENCY_OF",
      "PROVIDED_DEPENDENCY_OF", "TEST_DEPENDENCY_OF", "RUNTIME_DEPENDENCY_OF", "EXAMPLE_OF", "GENERATES",
      "GENERATED_FROM", "ANCESTOR_OF", "DESCENDANT_OF", "VARIANT_OF", "DISTRIBUTION_ARTIFACT", "PATCH_FOR",
      "PATCH_APPLIED", "COPY_OF", "FILE_ADDED", "FILE_DELETED", "FILE_MODIFIED", "EXPANDED_FROM_ARCHIVE",
      "DYNAMIC_LINK", "STATIC_LINK", "DATA_FILE_OF", "TEST_CASE_OF", "BUILD_TOOL_OF", "DEV_TOOL_OF", "TEST_OF",
      "TEST_TOOL_OF", "DOCUMENTATION_OF", "OPTIONAL_COMPONENT_OF", "METAFILE_OF", "PACKAGE_OF", "AMENDS",
      "PREREQUISITE_FOR", "HAS_PREREQUISITE", "REQUIREMENT_DESCRIPTION_FOR", "SPECIFICATION_FOR", "OTHER"},
     "11.1 Relationship, Table 68"),
]
# Values the text fixes: 6.1 (SPDX-M.N, here 2.3), 6.2 (CC0-1.0), 6.3 (SPDXRef-DOCUMENT); 8.4: a file's
# checksums include a SHA1; 7.21 / Annex F: the external reference categories, purl among
# PACKAGE-MANAGER's types.
SPDX_2_3_DOCUMENT = {"spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0", "SPDXID": "SPDXRef-DOCUMENT"}
SPDX_2_3_REFERENCE_CATEGORIES = {"SECURITY", "PACKAGE-MANAGER", "PERSISTENT-ID", "OTHER"}
SPDX_ID = re.compile(r"SPDXRef-[A-Za-z0-9.-]+")  # 7.2, 8.2: "SPDXRef-"[idstring]


def schema_node(schema, where):
    node = schema
    for step in filter(None, where.split("/")):
        node = node[step]
    return node


def check_against_the_text(schema, document):
    """The schema's required fields and enumerations, then the document itself, against SPDX_2_3."""
    for where, kind, values, clause in SPDX_2_3:
        found = set(schema_node(schema, where).get(kind, []))
        check(found == values, "schema %s %s: lacks %s, has besides %s, against the SPDX 2.3 text (%s)"
              % (where or "(document)", kind, sorted(values - found), sorted(found - values), clause))
    # The schema may accept the underscore spellings of an older JSON schema besides the text's.
    categories = set(schema_node(schema, "definitions/package/properties/externalRefs/items/properties/"
                                         "referenceCategory")["enum"])
    check(SPDX_2_3_REFERENCE_CATEGORIES <= categories, "schema: reference categories %s lack some of Annex F's %s"
          % (sorted(categories), sorted(SPDX_2_3_REFERENCE_CATEGORIES)))

    required = {where: values for where, kind, values, _ in SPDX_2_3 if kind == "required"}
    enums = {where: values for where, kind, values, _ in SPDX_2_3 if kind == "enum"}
    for name, value in SPDX_2_3_DOCUMENT.items():
        check(document.get(name) == value, "document: %s is %r, SPDX 2.3 (6.1-6.3) fixes %r" % (name, document.get(name), value))
    check(required[""] <= set(document), "document lacks %s" % sorted(required[""] - set(document)))
    check(required["properties/creationInfo"] <= set(document["creationInfo"]), "creationInfo lacks a required field")
    for kind, items, where in (("package", document["packages"], "definitions/package"),
                               ("file", document["files"], "definitions/file"),
                               ("relationship", document["relationships"], "definitions/relationship"),
                               ("extracted licence", document.get("hasExtractedLicensingInfos", []),
                                "properties/hasExtractedLicensingInfos/items")):
        for item in items:
            missing = required[where] - set(item)
            check(not missing, "%s %s lacks %s (SPDX 2.3)" % (kind, item.get("SPDXID", item.get("licenseId")), sorted(missing)))
    for item in document["packages"] + document["files"]:
        check(SPDX_ID.fullmatch(item["SPDXID"]) is not None, "%s is not an SPDX identifier (7.2, 8.2)" % item["SPDXID"])
        for checksum in item.get("checksums", []):
            check(checksum["algorithm"] in enums["definitions/checksum/properties/algorithm"],
                  "%s: checksum algorithm %r (7.10, 8.4)" % (item["SPDXID"], checksum["algorithm"]))
    for item in document["files"]:
        check(any(c["algorithm"] == "SHA1" for c in item["checksums"]), "%s has no SHA1 checksum (8.4)" % item["SPDXID"])
    for item in document["packages"]:
        if "primaryPackagePurpose" in item:
            check(item["primaryPackagePurpose"] in enums["definitions/package/properties/primaryPackagePurpose"],
                  "%s: primary package purpose %r (7.24)" % (item["SPDXID"], item["primaryPackagePurpose"]))
        for reference in item.get("externalRefs", []):
            check(reference["referenceCategory"] in SPDX_2_3_REFERENCE_CATEGORIES,
                  "%s: reference category %r (7.21)" % (item["SPDXID"], reference["referenceCategory"]))
    for relationship in document["relationships"]:
        check(relationship["relationshipType"] in enums["definitions/relationship/properties/relationshipType"],
              "relationship type %r (11.1)" % relationship["relationshipType"])


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def digest_sums(tool, paths):
    """{path: hex digest} as |tool| (sha256sum, sha1sum) prints them."""
    out = subprocess.run([tool, "--", *map(str, paths)], capture_output=True, text=True, check=True).stdout
    return {line.split("  ", 1)[1]: line.split("  ", 1)[0] for line in out.splitlines()}


def sha256sum(paths):
    return digest_sums("sha256sum", paths)


def notices_files(notices):
    """{package: set of shipped files} as the notices' "In:" lines say."""
    found = {}
    for block in re.split(r"\n(?=\d+\. )", notices):
        package = re.search(r"\((?:Debian package (\S+), from the source package|built for Windows from Debian's "
                            r"source package (\S+)) ", block)
        files = re.search(r"^   In: (.+(?:\n       .+)*)$", block, re.M)
        if package and files:
            found[package.group(1) or package.group(2)] = {f.strip() for f in " ".join(files.group(1).split()).split(",")}
    return found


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

    schema = json.loads(args.schema.read_text())
    check_against_the_text(schema, document)
    validator = jsonschema.Draft7Validator(schema)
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
    sha1 = digest_sums("sha1sum", list(on_disk.values()))
    for name, entry in files.items():
        value = {c["algorithm"]: c["checksumValue"] for c in entry["checksums"]}
        if name in on_disk:
            check(value.get("SHA256") == sums[str(on_disk[name])], "%s: SHA-256 differs from sha256sum's" % name)
            check(value.get("SHA1") == sha1[str(on_disk[name])], "%s: SHA-1 %s differs from sha1sum's %s"
                  % (name, value.get("SHA1"), sha1[str(on_disk[name])]))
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
    # CONTAINS: the setup its files; each file the packages the notices name for it (the notices name a
    # file by its place in the bundle: the launcher at the top is the bundle's launcher/TORQUENIX.exe).
    package_names = {p["SPDXID"]: p["name"] for p in document["packages"]}
    setup_contains = {r["relatedSpdxElement"] for r in document["relationships"]
                      if r["relationshipType"] == "CONTAINS" and r["spdxElementId"] == setup_package["SPDXID"]}
    check(setup_contains == set(by_id), "the setup CONTAINS %s, not its %d files"
          % (sorted(by_id.get(i, i) for i in setup_contains), len(by_id)))
    in_notices = notices_files(notices)
    check(len(in_notices) >= 8, "the notices name files for only %d packages" % len(in_notices))
    for name in files:
        in_bundle = (bundle_of[name].relative_to(args.bundle).as_posix() if name in bundle_of else name)
        listed = {package_names.get(related) for shipped, related in contains if shipped == name}
        expected = {package for package, shipped in in_notices.items() if in_bundle in shipped}
        check(listed == expected, "%s CONTAINS %s, the notices name %s for it" % (name, sorted(listed), sorted(expected)))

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
