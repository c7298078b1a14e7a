#!/usr/bin/python3
"""Writes the setup program's bill of materials, <product>-<version>-setup.spdx.json (SPDX 2.3 JSON).

It describes the setup and every file the setup installs, found where the setup takes them from,
never from a list kept by hand: every file of the signed staging folder, in the build's folder where
the setup installs it, the launcher that the setup puts at the install folder's top, and the uninstaller
that the setup writes (its signed copy, which sign.sh keeps).
Each with its SHA-256 and SHA-1 as shipped (signed); a signed file's comment gives the SHA-256 it has
without its signature, which is the bundle's file that a rebuild makes. The third-party packages come
from the components the notices were written from (third_party_notices.py --components): version,
supplier, source package, licence and purl; a file CONTAINS each package compiled into it and
DEPENDS_ON each shipped DLL its import table names.

The creation time and the document's namespace come from the commit (--source-date-epoch, --commit),
so the same commit gives the same document apart from the signed files' hashes.
"""

import argparse
import datetime
import hashlib
import json
import pathlib
import re
import sys

import pefile

from pe_file import is_pe

DOCUMENT_NAMESPACE_ROOT = "https://spdx.torquenix.invalid/"
TOOL = "Tool: TORQUENIX release/sbom.py"


def spdx_id(kind, name, taken):
    base = "SPDXRef-%s-%s" % (kind, re.sub(r"[^A-Za-z0-9.-]+", "-", name).strip("-"))
    candidate, n = base, 2
    while candidate in taken:
        candidate, n = "%s-%d" % (base, n), n + 1
    taken.add(candidate)
    return candidate


def digests(path):
    data = path.read_bytes()
    return {"SHA256": hashlib.sha256(data).hexdigest(), "SHA1": hashlib.sha1(data).hexdigest()}


def checksums(values):
    return [{"algorithm": name, "checksumValue": values[name]} for name in ("SHA1", "SHA256")]


def imported_dlls(path):
    pe = pefile.PE(str(path), fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    return sorted({entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])})


def company_of(program):
    pe = pefile.PE(str(program), fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                if b"CompanyName" in table.entries:
                    return table.entries[b"CompanyName"].decode()
    sys.exit("%s has no CompanyName in its version block" % program)


def nsis_define(path, name):
    match = re.search(r'^!define %s "([^"]+)"' % re.escape(name), path.read_text(encoding="utf-8"), re.M)
    if not match:
        sys.exit("%s defines no %s" % (path, name))
    return match.group(1)


def installed_files(args):
    """{installed path (/-separated): (file to describe, bundle file it was signed from or None)}: the
    build's files in its folder, the launcher at the install folder's top (the copy the build ships in
    its launcher folder) and the uninstaller."""
    files = {}
    product = args.nsis / "product.nsh"
    build_folder = nsis_define(product, "BUILD_FOLDER")
    program = nsis_define(product, "PROGRAM_FILE")
    launcher = None
    for path in sorted(args.staging.rglob("*")):
        if path.is_file():
            relative = path.relative_to(args.staging).as_posix()
            files["%s/%s" % (build_folder, relative)] = (path, args.bundle / relative)
            if path.name == program and path.parent != args.staging:
                launcher = relative
    if launcher is None:
        sys.exit("the staging folder holds no launcher (%s in a folder of its own)" % program)
    files[program] = (args.staging / launcher, args.bundle / launcher)
    uninstaller = nsis_define(args.setup_script, "UNINSTALLER")
    files[uninstaller] = (args.signed_uninstaller, None)
    for relative, (path, _) in files.items():
        if not path.is_file():
            sys.exit("the setup installs %s, but %s is missing" % (relative, path))
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", required=True, type=pathlib.Path, help="folder of the setup program")
    parser.add_argument("--bundle", required=True, type=pathlib.Path, help="the bundle, as built (unsigned)")
    parser.add_argument("--components", required=True, type=pathlib.Path, help="third-party-components.json")
    parser.add_argument("--setup-script", required=True, type=pathlib.Path, help="setup.nsi")
    parser.add_argument("--source-date-epoch", required=True, type=int)
    parser.add_argument("--commit", required=True)
    args = parser.parse_args()
    args.staging = args.package / "staging"
    args.nsis = args.package / "nsis"
    args.signed_uninstaller = args.nsis / "signed-uninstaller.exe"

    setups = sorted(args.package.glob("*-setup.exe"))
    if len(setups) != 1:
        sys.exit("expected one setup program in %s, found %d" % (args.package, len(setups)))
    setup = setups[0]
    product, version = re.fullmatch(r"(.+)-([0-9.]+)-setup\.exe", setup.name).groups()
    document_name = setup.name[:-len(".exe")]
    company = company_of(args.bundle / (product + ".exe"))
    components = json.loads(args.components.read_text(encoding="utf-8"))

    taken = {"SPDXRef-DOCUMENT"}
    setup_id = spdx_id("Package", document_name, taken)
    setup_digests = digests(setup)
    packages = [{
        "SPDXID": setup_id,
        "name": "%s setup" % product,
        "versionInfo": version,
        "packageFileName": setup.name,
        "supplier": "Organization: %s" % company,
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": [{"algorithm": "SHA256", "checksumValue": setup_digests["SHA256"]}],
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "NOASSERTION",
        "copyrightText": "NOASSERTION",
        "primaryPackagePurpose": "INSTALL",
        "comment": "Authenticode-signed setup program; it installs the files below.",
    }]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": setup_id}]

    extracted = {}
    texts = {t["label"]: t for t in components["texts"]}
    package_ids = {}
    for record in components["components"]:
        package_id = spdx_id("Package-deb", record["package"], taken)
        package_ids[record["package"]] = package_id
        if record["architecture"] == "source":
            origin = "built for Windows from Debian's source package %s %s" % (record["source"], record["sourceVersion"])
        else:
            origin = "Debian package %s %s, built from the source package %s %s" % (
                record["package"], record["version"], record["source"], record["sourceVersion"])
        packages.append({
            "SPDXID": package_id,
            "name": record["package"],
            "versionInfo": record["version"],
            "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "sourceInfo": origin,
            "licenseConcluded": record["license"],
            "licenseDeclared": record["license"],
            "copyrightText": "\n".join(record["copyright"]) or "NOASSERTION",
            "summary": record["component"],
            "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                              "referenceLocator": record["purl"]}],
        })
        for reference in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", record["license"]):
            text = next(texts[label] for label in record["texts"] if reference in texts[label]["names"])
            extracted[reference] = {"licenseId": reference, "extractedText": text["text"],
                                    "name": record["component"] + " licence",
                                    "comment": record["note"] or "As its Debian copyright file states."}

    files = []
    by_name = {}
    file_ids = {}
    entries = installed_files(args)
    for relative, (path, bundle_file) in entries.items():
        file_id = spdx_id("File", relative, taken)
        file_ids[relative] = file_id
        by_name.setdefault(pathlib.PurePosixPath(relative).name.lower(), file_id)
        entry = {"SPDXID": file_id, "fileName": "./" + relative, "checksums": checksums(digests(path)),
                 "licenseConcluded": "NOASSERTION", "copyrightText": "NOASSERTION"}
        if bundle_file is not None and is_pe(path):
            entry["comment"] = ("Authenticode-signed. Without its signature (osslsigncode remove-signature) it is the "
                                "file a build of this commit makes, SHA-256 %s." % digests(bundle_file)["SHA256"])
        elif bundle_file is None:
            entry["comment"] = "Written by the setup program's build, not part of the bundle."
        files.append(entry)
        relationships.append({"spdxElementId": setup_id, "relationshipType": "CONTAINS",
                              "relatedSpdxElement": file_id})
    # The components name the bundle's files, which lie in the build's folder; the launcher at the top
    # is its folder's copy and contains what that contains.
    build_folder = nsis_define(args.nsis / "product.nsh", "BUILD_FOLDER")
    top_launcher = nsis_define(args.nsis / "product.nsh", "PROGRAM_FILE")
    launcher_copy = entries[top_launcher][1].relative_to(args.bundle).as_posix()
    for record in components["components"]:
        for shipped in record["files"]:
            installed = ["%s/%s" % (build_folder, shipped)] + ([top_launcher] if shipped == launcher_copy else [])
            for name in installed:
                if name not in file_ids:
                    sys.exit("%s is said to contain %s, but the setup does not install it" % (shipped, record["package"]))
                relationships.append({"spdxElementId": file_ids[name], "relationshipType": "CONTAINS",
                                      "relatedSpdxElement": package_ids[record["package"]]})
    for relative, (path, _) in entries.items():
        if is_pe(path):
            for dll in imported_dlls(path):
                if dll in by_name and by_name[dll] != file_ids[relative]:
                    relationships.append({"spdxElementId": file_ids[relative], "relationshipType": "DEPENDS_ON",
                                          "relatedSpdxElement": by_name[dll]})

    created = datetime.datetime.fromtimestamp(args.source_date_epoch, datetime.timezone.utc)
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": document_name,
        "documentNamespace": "%s%s/%s" % (DOCUMENT_NAMESPACE_ROOT, document_name, args.commit),
        "creationInfo": {
            "created": created.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "creators": [TOOL, "Organization: %s" % company],
            "comment": "The time of the commit built, %s." % args.commit,
        },
        "documentDescribes": [setup_id],
        "packages": packages,
        "files": files,
        "relationships": relationships,
    }
    if extracted:
        document["hasExtractedLicensingInfos"] = [extracted[k] for k in sorted(extracted)]
    out = args.package / (document_name + ".spdx.json")
    for old in args.package.glob("*-setup.spdx.json"):
        if old != out:
            old.unlink()
    out.write_text(json.dumps(document, indent=1, ensure_ascii=False) + "\n", encoding="utf-8")
    print("Bill of materials: %s (%d files, %d third-party packages)" % (out, len(files), len(components["components"])))


if __name__ == "__main__":
    main()
