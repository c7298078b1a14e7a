#!/usr/bin/python3
"""Writes the bundle's THIRD-PARTY-NOTICES.txt from what the build put into each shipped file.

What a file contains comes from the build itself, never from a hand-kept list:
  - the linker's map of each program and DLL we link (-Wl,-Map): every object and every archive
    member it took. Objects and archives of our build folder are ours (the stand-ins of platform/
    included); each other input is mapped to the Debian package that installed it (dpkg -S);
  - the header-only libraries each file is compiled with (torquenix_host_headers on the target or a
    static library it links), mapped to their package the same way;
  - libcrypto-3-x64.dll, built by scripts/openssl-windows.sh from Debian's openssl source package,
    whose prefix keeps the source's LICENSE.txt, README.md, Debian copyright file and version.
The package's version and source package come from dpkg-query, its copyright lines from its copyright
file (/usr/share/doc/<package>/copyright), its licence and the place of the licence text from
third_party_licences.json. An input that maps to no package, or to a package missing there, stops the
build with a message naming the file: no notice ships incomplete.

Also writes --components, the same facts as JSON for the bill of materials (sbom.py).
"""

import argparse
import fnmatch
import hashlib
import json
import os
import pathlib
import re
import subprocess
import sys

from pe_file import is_pe

OPENSSL_PACKAGE = "openssl"
OPENSSL_DOC = pathlib.PurePosixPath("share/doc/openssl")


class BuildError(Exception):
    """What stops the build, in words that name the file."""


# --- What the linker took --------------------------------------------------------------------------

MEMBER_LINE = re.compile(r"^(\S[^(]*)\(([^)]+)\)")


def linker_inputs(map_path):
    """The files a GNU ld map shows the link used: archives with at least one member taken, and the
    objects it loaded. Paths as the map spells them."""
    archives, objects = set(), set()
    section = None
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line.startswith("Archive member included to satisfy reference by file"):
                section = "members"
                continue
            if line.startswith(("Discarded input sections", "Allocating common symbols", "Memory Configuration")):
                section = None
                continue
            if line.startswith("Linker script and memory map"):
                section = "script"
                continue
            if section == "members":
                match = MEMBER_LINE.match(line)
                if match:
                    archives.add(match.group(1))
            elif section == "script" and line.startswith("LOAD "):
                loaded = line[5:].strip()
                if loaded.endswith((".o", ".obj")):
                    objects.add(loaded)
    if not archives and not objects:
        raise BuildError("%s shows no linker inputs: is it a GNU ld map?" % map_path)
    return archives | objects


# --- Debian's view ---------------------------------------------------------------------------------

def packages_of(paths):
    """{path: Debian binary package} for the paths dpkg knows (each path tried as given, normalized,
    then with its links resolved); the others are missing from the result."""
    candidates = {}
    for path in paths:
        tries = [os.path.normpath(path), os.path.realpath(path)]
        candidates[path] = [t for i, t in enumerate(tries) if t not in tries[:i]]
    wanted = sorted({t for tries in candidates.values() for t in tries})
    owners = {}
    if wanted:
        result = subprocess.run(["dpkg-query", "-S", *wanted], capture_output=True, text=True)
        for line in result.stdout.splitlines():
            names, _, path = line.partition(": ")
            found = [n.strip().split(":")[0] for n in names.split(",")]
            # A folder several packages share names none of them alone.
            if len(found) == 1:
                owners[path] = found[0]
    found = {}
    for path, tries in candidates.items():
        owner = next((owners[t] for t in tries if t in owners), None)
        if owner:
            found[path] = owner
    return found


def package_facts(package):
    fields = ["Version", "Architecture", "source:Package", "source:Version"]
    out = subprocess.run(["dpkg-query", "-W", "-f", "\t".join("${%s}" % f for f in fields), package],
                         capture_output=True, text=True, check=True).stdout
    version, architecture, source, source_version = out.split("\t")
    return {"version": version, "architecture": architecture, "source": source, "sourceVersion": source_version}


def package_files(package):
    out = subprocess.run(["dpkg-query", "-L", package], capture_output=True, text=True, check=True).stdout
    return [line for line in out.splitlines() if line.startswith("/")]


def debian_distro():
    """"debian-12" for the purl's distro qualifier, from /etc/os-release."""
    fields = dict(line.split("=", 1) for line in pathlib.Path("/etc/os-release").read_text().splitlines() if "=" in line)
    return "%s-%s" % (fields.get("ID", "debian").strip('"'), fields.get("VERSION_ID", "").strip('"'))


# --- Copyright files -------------------------------------------------------------------------------

def dep5_paragraphs(text):
    """The paragraphs of a machine-readable (DEP-5) copyright file: [{field: value}], a value's
    continuation lines joined with newlines (a lone '.' standing for an empty line)."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                stripped = line.strip()
                fields[name] += "\n" + ("" if stripped == "." else stripped)
            elif ":" in line:
                name, _, value = line.partition(":")
                name = name.strip()
                fields[name] = value.strip()
        if fields:
            paragraphs.append(fields)
    return paragraphs


def is_dep5(text):
    return text.startswith("Format:") and "copyright-format" in text.splitlines()[0]


def dep5_license_text(text, short_name, copyright_file):
    for paragraph in dep5_paragraphs(text):
        value = paragraph.get("License", "")
        first, _, body = value.partition("\n")
        if first.strip() == short_name and body.strip():
            return body.strip("\n") + "\n"
    raise BuildError("%s holds no text for the licence %r" % (copyright_file, short_name))


def excerpt(text, start, end, copyright_file):
    lines = text.splitlines()
    try:
        first = next(i for i, line in enumerate(lines) if start in line)
        last = next(i for i in range(first, len(lines)) if end in lines[i])
    except StopIteration:
        raise BuildError("%s holds no lines from %r to %r" % (copyright_file, start, end)) from None
    return "\n".join(lines[first:last + 1]).strip("\n") + "\n"


def as_copyright_line(line):
    line = line.strip()
    if re.match(r"(?i)(copyright|\(c\)|©)", line):
        return line
    return "Copyright " + line


def copyright_lines(text, installed):
    """The copyright lines that apply to what the package installs: in a DEP-5 file, those of the
    paragraphs whose Files patterns match an installed file (never debian/*, the packaging); in a
    free-form one, every line that starts with "Copyright"."""
    if not is_dep5(text):
        found = [line.strip() for line in text.splitlines() if re.match(r"\s*Copyright\b", line)]
        return list(dict.fromkeys(found))
    found = []
    for paragraph in dep5_paragraphs(text):
        if "Files" not in paragraph or "Copyright" not in paragraph:
            continue
        patterns = paragraph["Files"].split()
        if any(p.startswith("debian/") for p in patterns):
            continue
        if not any(p == "*" or any(fnmatch.fnmatch(path, "*/" + p) for path in installed) for p in patterns):
            continue
        found += [as_copyright_line(line) for line in paragraph["Copyright"].splitlines() if line.strip()]
    return list(dict.fromkeys(found))


# --- The components --------------------------------------------------------------------------------

class Components:
    """The third-party components found so far, each with the shipped files that contain it."""

    def __init__(self, licences):
        self.licences = licences
        self.found = {}  # package: {"files": set, "linkage": set}

    def add(self, package, shipped, linkage, because):
        if package not in self.licences:
            raise BuildError(
                "%s contains %s from the Debian package %s, which the third-party notices cannot name: "
                "no licence is recorded for it in release/third_party_licences.json. Read "
                "/usr/share/doc/%s/copyright and add the package there, or stop linking it."
                % (shipped, because, package, package))
        entry = self.found.setdefault(package, {"files": set(), "linkage": set()})
        entry["files"].add(shipped)
        entry["linkage"].add(linkage)


def classify_linked_file(entry, args, components):
    """Adds what one linked file of ours contains: the packages of its linker inputs and headers."""
    binary = pathlib.Path(args.binary_dir).resolve()
    ours = [binary, pathlib.Path(args.source_dir).resolve()]
    openssl = pathlib.Path(args.openssl_prefix).resolve()
    outside = []
    for given in sorted(linker_inputs(entry["map"])):
        path = pathlib.Path(given if os.path.isabs(given) else os.path.join(binary, given))
        resolved = path.resolve()
        if any(resolved.is_relative_to(folder) for folder in ours):
            continue
        if resolved.is_relative_to(openssl):
            # The import library: the file depends on the shipped DLL, which is listed for itself.
            continue
        outside.append(given)
    headers = ["/usr/include/" + folder for folder in entry.get("headers", [])]
    owners = packages_of(outside + headers)
    for given in outside + headers:
        if given not in owners:
            raise BuildError("%s contains %s, which no Debian package installed: the third-party notices "
                             "cannot say what it is" % (entry["path"], os.path.normpath(given)))
        kind = "header-only library" if given in headers else "linked"
        components.add(owners[given], entry["path"], "static", "%s (%s)" % (os.path.normpath(given), kind))


def openssl_facts(prefix):
    doc = pathlib.Path(prefix) / OPENSSL_DOC
    try:
        name, version = (doc / "source-version").read_text().split()
        return {
            "version": version, "architecture": "source", "source": name, "sourceVersion": version,
            "license_text": (doc / "LICENSE.txt").read_text(encoding="utf-8"),
            "copyright_text": (doc / "copyright").read_text(encoding="utf-8"),
            "readme": (doc / "README.md").read_text(encoding="utf-8"),
        }
    except (OSError, ValueError) as error:
        raise BuildError("the OpenSSL prefix %s does not say what it was built from (%s): build it again with "
                         "scripts/openssl-windows.sh" % (prefix, error)) from None


def collect(manifest, args, licences):
    components = Components(licences["packages"])
    openssl_dll = pathlib.Path(args.openssl_prefix, "bin", "libcrypto-3-x64.dll").resolve()
    for entry in manifest["files"]:
        source = pathlib.Path(entry["source"]).resolve()
        if entry.get("map"):
            classify_linked_file(entry, args, components)
        elif source == openssl_dll:
            components.add(OPENSSL_PACKAGE, entry["path"], "shipped", "OpenSSL's libcrypto")
        elif any(source.is_relative_to(pathlib.Path(d).resolve()) for d in (args.binary_dir, args.source_dir)):
            if is_pe(source):
                raise BuildError("%s is a program file of ours linked without a linker map: the notices cannot "
                                 "say what it contains" % entry["path"])
        else:
            raise BuildError("%s comes from %s, outside this build: the third-party notices cannot say what it "
                             "is" % (entry["path"], source))
    return components


def purl(package, facts, distro):
    from urllib.parse import quote
    qualifiers = ["arch=" + facts["architecture"]]
    if distro:
        qualifiers.append("distro=" + distro)
    return "pkg:deb/debian/%s@%s?%s" % (quote(package, safe=""), quote(facts["version"], safe="~"),
                                        "&".join(qualifiers))


def describe(components, licences, args):
    """The components as records for the notices and the bill of materials, sorted by name."""
    texts = {}  # digest: {"names": [...], "text": str}
    records = []
    host_distro = debian_distro()
    for package, found in components.found.items():
        rule = licences["packages"][package]
        if package == OPENSSL_PACKAGE:
            facts = openssl_facts(args.openssl_prefix)
            # Named by where it lies in the source, not in this machine's cache: the notices are the
            # same wherever they are built.
            copyright_file = "debian/copyright of Debian's openssl source package %s" % facts["version"]
            copyright_text = facts["copyright_text"]
            lines = [line.strip() for line in facts["readme"].splitlines() if re.match(r"Copyright \(c\)", line)]
            lines += copyright_lines(copyright_text, ["/x/anything"])
            match = re.search(r"~deb(\d+)", facts["version"])
            distro = "debian-" + match.group(1) if match else ""
        else:
            facts = package_facts(package)
            copyright_file = "/usr/share/doc/%s/copyright" % package
            try:
                copyright_text = pathlib.Path(copyright_file).read_text(encoding="utf-8")
            except OSError as error:
                raise BuildError("the copyright file of %s cannot be read: %s" % (package, error)) from None
            lines = copyright_lines(copyright_text, package_files(package))
            distro = host_distro
        text_ids = []
        for source in rule["texts"]:
            kind = source["from"]
            if kind == "dep5":
                text = dep5_license_text(copyright_text, source["license"], copyright_file)
            elif kind == "file":
                text = pathlib.Path(source["path"]).read_text(encoding="utf-8")
            elif kind == "excerpt":
                text = excerpt(copyright_text, source["start"], source["end"], copyright_file)
            elif kind == "copyright-file":
                text = copyright_text
            elif kind == "openssl-license":
                text = facts["license_text"]
            else:
                raise BuildError("release/third_party_licences.json: %s: unknown text source %r" % (package, kind))
            text = text.replace("\r\n", "\n").strip("\n") + "\n"
            # The same text laid out otherwise (line breaks, indentation) is the same text.
            digest = hashlib.sha256(" ".join(text.split()).encode()).hexdigest()
            entry = texts.setdefault(digest, {"names": [], "text": text})
            if source["name"] not in entry["names"]:
                entry["names"].append(source["name"])
            text_ids.append(digest)
        records.append({
            "package": package,
            "component": rule["component"],
            "version": facts["version"],
            "architecture": facts["architecture"],
            "source": facts["source"],
            "sourceVersion": facts["sourceVersion"],
            "license": rule["license"],
            "note": rule.get("note", ""),
            "files": sorted(found["files"]),
            "linkage": sorted(found["linkage"]),
            "copyright": lines,
            "copyrightFile": copyright_file,
            "purl": purl(package, facts, distro),
            "texts": text_ids,
        })
    records.sort(key=lambda r: (r["component"].lower(), r["package"]))
    # Letters for the texts in the order the components first use them.
    order = []
    for record in records:
        for digest in record["texts"]:
            if digest not in order:
                order.append(digest)
    labels = {digest: letter_label(i) for i, digest in enumerate(order)}
    for record in records:
        record["texts"] = [labels[d] for d in record["texts"]]
    text_list = [{"label": labels[d], "names": texts[d]["names"], "text": texts[d]["text"],
                  "usedBy": [r["component"] for r in records if labels[d] in r["texts"]]} for d in order]
    return records, text_list


def letter_label(index):
    letters = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def notices_text(product, version, records, texts):
    out = []
    title = "Third-party notices: %s %s" % (product, version)
    out += [title, "=" * len(title), ""]
    out += wrap("The files of %s contain the third-party components below, each under its own licence. "
                "The build writes this list from what it put into each file: the archives and objects the "
                "linker took (its map), the header-only libraries each file is compiled with, and the "
                "OpenSSL source it built libcrypto-3-x64.dll from. Versions are those of the Debian packages "
                "the build used. Our own code, including the stand-ins of the Flutter engine, its plugins "
                "and the application, is not listed." % product)
    out += ["", "Components", "----------", ""]
    for number, record in enumerate(records, 1):
        out.append("%d. %s" % (number, record["component"]))
        if record["architecture"] == "source":
            out.append("   Version: %s (built for Windows from Debian's source package %s %s)"
                       % (record["version"], record["source"], record["sourceVersion"]))
        else:
            out.append("   Version: %s (Debian package %s, from the source package %s %s)"
                       % (record["version"], record["package"], record["source"], record["sourceVersion"]))
        out.append("   Licence: %s (text %s below)" % (record["license"], ", ".join(record["texts"])))
        if record["note"]:
            out += wrap(record["note"], 97, "   ", "   ")
        out += wrap("In: " + ", ".join(record["files"]), 97, "   ", "       ")
        out.append("   Copyright:")
        out += ["     " + line for line in record["copyright"]] or ["     (none stated)"]
        out.append("   Full copyright statement: %s" % record["copyrightFile"])
        out.append("")
    out += ["Licence texts", "-------------", ""]
    for text in texts:
        heading = "%s. %s (used by: %s)" % (text["label"], " / ".join(text["names"]), ", ".join(text["usedBy"]))
        out += [heading, "~" * len(heading), "", text["text"].rstrip("\n"), ""]
    return "\n".join(out) + "\n"


def wrap(paragraph, width=100, first="", rest=""):
    """|paragraph| in lines of at most |width| characters after the indent (|first|, then |rest|)."""
    words, lines, line = paragraph.split(), [], ""
    for word in words:
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = word if not line else line + " " + word
    lines += [line] if line else []
    return [(first if i == 0 else rest) + text for i, text in enumerate(lines)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manifest", required=True, type=pathlib.Path, help="the bundle's files, written by the build")
    parser.add_argument("--licences", required=True, type=pathlib.Path, help="third_party_licences.json")
    parser.add_argument("--notices", required=True, type=pathlib.Path, help="the notices file to write")
    parser.add_argument("--components", type=pathlib.Path, help="the components as JSON, for the bill of materials")
    args = parser.parse_args()
    manifest = json.loads(args.manifest.read_text())
    args.binary_dir = manifest["binaryDir"]
    args.source_dir = manifest["sourceDir"]
    args.openssl_prefix = manifest["opensslPrefix"]
    licences = json.loads(args.licences.read_text())
    try:
        components = collect(manifest, args, licences)
        records, texts = describe(components, licences, args)
    except BuildError as error:
        sys.exit("third-party notices: %s" % error)
    text = notices_text(manifest["product"], manifest["version"], records, texts)
    write_if_changed(args.notices, text.encode("utf-8"))
    if args.components:
        write_if_changed(args.components, (json.dumps({"components": records, "texts": texts}, indent=1,
                                                      ensure_ascii=False) + "\n").encode("utf-8"))


def write_if_changed(path, data):
    """Leaves an unchanged file alone, so that what depends on it is not made again."""
    if path.exists() and path.read_bytes() == data:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    temporary = path.with_name(path.name + ".new")
    temporary.write_bytes(data)
    os.replace(temporary, path)


if __name__ == "__main__":
    main()
