#!/usr/bin/python3
"""Tests of the bundle's third-party notices against facts from elsewhere.

    notices_test.py linker-view  --bundle DIR --manifest JSON
        Every archive the linker took into a shipped file (its own map, read here without the notices
        script's code) that a Debian package installed is named, with that file, by the notices.
    notices_test.py contents     --bundle DIR --openssl-prefix DIR --openssl-source DIR
        The notices hold the Apache-2.0 text (as Debian's common-licenses has it), OpenSSL's copyright
        and the version of the source package that libcrypto was built from (the .dsc in the source
        cache whose upstream version the DLL itself reports), and each Debian package's version as
        dpkg-query gives it.
    notices_test.py unnamed-licence --probe EXE --probe-map MAP --bundle DIR --manifest JSON --generator PY
                                    --licences JSON --work DIR
        A test build, the probe, links zlib (another licence, a package the notices do not name):
        the notices script refuses it, naming the file and the package, and the linker-view check
        above finds it missing from the real notices. Proves that both checks can fail.
    notices_test.py refusals --probe EXE --probe-map MAP --manifest JSON --generator PY --licences JSON --work DIR
        The notices script's other refusals, one test build each: a file that takes an archive no Debian
        package installed (the probe's libz.a copied outside the build), a shipped file from outside the
        build, and a program of ours without a linker map. Each stops it with a message naming the file,
        and no notices are written.
    notices_test.py readme --readme README.md --bundle DIR
        The README's list of components ("Today (component, ...") names each component of the notices
        once, with its licence and exactly the shipped files the notices say contain it.
"""

import argparse
import functools
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

# Written by the build from cmake/SharedNames.cmake.
from shared_names import THIRD_PARTY_NOTICES_FILE_NAME as NOTICES

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def normalized(text):
    return " ".join(text.split())


def map_archives(map_path):
    """Archives with a member the linker took, as ld's map lists them, normalized."""
    archives = set()
    in_members = False
    for line in pathlib.Path(map_path).read_text(errors="replace").splitlines():
        if line.startswith("Archive member included"):
            in_members = True
        elif line.startswith(("Discarded input sections", "Memory Configuration", "Allocating common symbols")):
            in_members = False
        elif in_members and line and not line[0].isspace() and "(" in line:
            archives.add(os.path.normpath(line.split("(", 1)[0]))
    return archives


@functools.lru_cache(maxsize=None)
def dpkg_owner(path):
    result = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True)
    if result.returncode != 0:
        return None
    return result.stdout.split(":", 1)[0].split(",")[0].strip()


def notices_components(notices_text):
    """{Debian package: set of files the notices say contain it}."""
    found = {}
    for block in re.split(r"\n(?=\d+\. )", notices_text):
        package = re.search(r"\(Debian package (\S+), from the source package", block)
        files = re.search(r"^   In: (.+(?:\n       .+)*)$", block, re.M)
        if package and files:
            found[package.group(1)] = {f.strip() for f in " ".join(files.group(1).split()).split(",")}
    return found


def linker_view_gaps(bundle, shipped_maps, notices_text):
    """What a shipped file takes from a Debian package that the notices do not name with it."""
    named = notices_components(notices_text)
    gaps = []
    for shipped, map_path in shipped_maps.items():
        for archive in sorted(map_archives(map_path)):
            if not archive.startswith("/usr/"):
                continue
            owner = dpkg_owner(archive)
            if owner is None:
                gaps.append("%s takes %s, which no package installed" % (shipped, archive))
            elif shipped not in named.get(owner, set()):
                gaps.append("%s takes %s from %s, which the notices do not name for it" % (shipped, archive, owner))
    return gaps


def shipped_maps(manifest):
    """{bundle file: the linker map of its link}, as the build recorded them."""
    files = json.loads(pathlib.Path(manifest).read_text())["files"]
    return {entry["path"]: entry["map"] for entry in files if entry.get("map")}


def test_linker_view(args):
    notices = (args.bundle / NOTICES).read_text(encoding="utf-8")
    maps = shipped_maps(args.manifest)
    check(len(maps) >= 4, "linker maps found for only %d bundle files: %s" % (len(maps), sorted(maps)))
    for gap in linker_view_gaps(args.bundle, maps, notices):
        check(False, gap)
    # The runtime the toolchain links statically, as the map shows it, is in every program.
    named = notices_components(notices)
    for package in ("g++-mingw-w64-x86-64-posix", "gcc-mingw-w64-x86-64-posix", "mingw-w64-x86-64-dev"):
        check("TORQUENIX.exe" in named.get(package, set()), "the notices do not list %s in TORQUENIX.exe" % package)


def test_contents(args):
    notices = (args.bundle / NOTICES).read_text(encoding="utf-8")
    flat = normalized(notices)
    apache = pathlib.Path("/usr/share/common-licenses/Apache-2.0").read_text()
    terms = apache[apache.index("TERMS AND CONDITIONS"):apache.index("END OF TERMS AND CONDITIONS")]
    check(normalized(terms) in flat, "the notices lack the Apache-2.0 terms as common-licenses has them")
    check(re.search(r"Copyright \(c\) 1998-20\d\d The OpenSSL Project Authors", notices) is not None,
          "the notices lack OpenSSL's copyright line")
    check("Eric A. Young, Tim J. Hudson" in notices, "the notices lack the original SSLeay authors")

    # The version of the source libcrypto was built from: the DLL names its upstream version; the
    # source cache holds the Debian source package of it.
    dll = (args.bundle / "libcrypto-3-x64.dll").read_bytes()
    upstream = re.search(rb"OpenSSL (3\.\d+\.\d+) ", dll)
    if check(upstream is not None, "libcrypto-3-x64.dll names no OpenSSL version"):
        upstream = upstream.group(1).decode()
        dscs = sorted(pathlib.Path(args.openssl_source).glob("*/openssl_%s-*.dsc" % upstream))
        if check(len(dscs) == 1, "source cache holds %d .dsc files of OpenSSL %s" % (len(dscs), upstream)):
            version = re.search(r"^Version: (\S+)$", dscs[0].read_text(), re.M).group(1)
            check(re.search(r"^\d+\. OpenSSL\n   Version: %s \(" % re.escape(version), notices, re.M) is not None,
                  "the notices do not give OpenSSL's version as %s" % version)

    # Every Debian package's version as dpkg-query gives it.
    listed = re.findall(r"Version: (\S+) \(Debian package (\S+), from the source package (\S+) (\S+)\)", notices)
    check(len(listed) >= 8, "the notices list only %d components" % len(listed))
    for version, package, source, source_version in listed:
        if package == "openssl":
            continue
        fields = subprocess.run(["dpkg-query", "-W", "-f", "${Version} ${source:Package} ${source:Version}", package],
                                capture_output=True, text=True).stdout.split()
        check(fields == [version, source, source_version],
              "%s: the notices say %s, dpkg-query says %s" % (package, [version, source, source_version], fields))
    # Each licence text once.
    texts = re.split(r"\n[A-Z]+\. .+ \(used by: .+\)\n~+\n", notices)[1:]
    check(len(texts) == len({normalized(t) for t in texts}), "a licence text appears more than once")
    # Our own stand-ins are not third-party components.
    check("Flutter" not in "".join(re.findall(r"^\d+\. (.+)$", notices, re.M)), "a stand-in is listed as a component")


def test_unnamed_licence(args):
    code, stderr, wrote = run_generator(args, args.work, [{"path": args.probe.name, "source": str(args.probe),
                                                            "map": str(args.probe_map), "headers": []}])
    check(code != 0, "the notices script accepted a file that links zlib")
    check("libz.a" in stderr and "libz-mingw-w64-dev" in stderr and args.probe.name in stderr,
          "the refusal does not name the file, the archive and the package: %r" % stderr)
    check(not wrote, "the notices script wrote notices all the same")

    # The same link seen as if it were TORQUENIX.exe: the check against the linker's view finds zlib.
    notices = (args.bundle / NOTICES).read_text(encoding="utf-8")
    gaps = linker_view_gaps(args.bundle, {"TORQUENIX.exe": args.probe_map}, notices)
    check(any("libz.a" in gap and "libz-mingw-w64-dev" in gap for gap in gaps),
          "the linker-view check misses zlib in a file that links it: %s" % gaps)
    check(all("libz" in gap for gap in gaps), "the linker-view check reports more than zlib: %s" % gaps)


def run_generator(args, work, files):
    """The notices script on a manifest of |files| (the build's own manifest otherwise): (exit code,
    standard error, whether it wrote notices)."""
    work.mkdir(parents=True, exist_ok=True)
    notices = work / NOTICES
    notices.unlink(missing_ok=True)
    manifest = dict(json.loads(args.manifest.read_text()), files=files)
    (work / "manifest.json").write_text(json.dumps(manifest))
    result = subprocess.run([sys.executable, str(args.generator), "--manifest", str(work / "manifest.json"),
                             "--licences", str(args.licences), "--notices", str(notices)],
                            capture_output=True, text=True)
    return result.returncode, result.stderr, notices.exists()


def test_refusals(args):
    build = json.loads(args.manifest.read_text())
    binary_dir = pathlib.Path(build["binaryDir"]).resolve()
    with tempfile.TemporaryDirectory(prefix="notices-outside-") as outside:
        outside = pathlib.Path(outside)
        check(not outside.resolve().is_relative_to(binary_dir), "the temporary folder %s lies in the build" % outside)
        # The probe's map with its libz.a taken from a copy that no package installed.
        archives = sorted(a for a in map_archives(args.probe_map) if a.endswith("/libz.a"))
        check(len(archives) == 1, "the probe's map names %s, not one libz.a" % archives)
        stray = outside / "libz.a"
        shutil.copy(archives[0], stray)
        map_text = args.probe_map.read_text(errors="replace")
        stray_map = outside / "probe.map"
        stray_map.write_text(re.sub(r"/\S*/libz\.a", str(stray), map_text))
        foreign = outside / "foreign.dll"
        foreign.write_bytes(args.probe.read_bytes())
        name = args.probe.name
        cases = [
            ("an archive no package installed", {"path": name, "source": str(args.probe), "map": str(stray_map),
                                                 "headers": []},
             [name, str(stray), "which no Debian package installed"]),
            ("a file from outside the build", {"path": "foreign.dll", "source": str(foreign), "headers": []},
             ["foreign.dll", str(foreign), "outside this build"]),
            ("a program of ours without a linker map", {"path": name, "source": str(args.probe), "headers": []},
             [name, "linked without a linker map"]),
        ]
        for what, entry, words in cases:
            code, stderr, wrote = run_generator(args, args.work / re.sub(r"\W+", "-", what), [entry])
            check(code != 0, "the notices script accepted %s" % what)
            check(all(word in stderr for word in words), "the refusal of %s does not say %s: %r" % (what, words, stderr))
            check(not wrote, "the notices script wrote notices with %s" % what)


def notices_records(notices_text):
    """[(title, licence, set of files)] of each component of the notices."""
    records = []
    for block in re.split(r"\n(?=\d+\. )", notices_text.split("\nLicence texts\n", 1)[0]):
        title = re.match(r"\d+\. (.+)", block)
        licence = re.search(r"^   Licence: (.+) \(text", block, re.M)
        files = re.search(r"^   In: (.+(?:\n       .+)*)$", block, re.M)
        if title and licence and files:
            records.append((title.group(1), licence.group(1),
                            {f.strip() for f in " ".join(files.group(1).split()).split(",")}))
    return records


# How the README's list says "all of them": the bundle's PE files but OpenSSL's own DLL.
EVERY_FILE_OF_OURS = "every program and DLL of ours"


def readme_components(readme_text):
    """[(names, licence, files as written)] of the README's list of components."""
    start = readme_text.index("Today (component, its licence: the shipped files that contain it")
    items = re.split(r"\n- ", readme_text[start:].split("\n\n", 2)[1])
    found = []
    for item in items:
        item = " ".join(item.lstrip("- ").split())
        match = re.fullmatch(r"(.+?), (\S+(?: WITH \S+)?)(?: \([^)]*\))?: (.+)", item)
        check(match is not None, "the README's component line %r is not 'NAME, LICENCE: FILES'" % item)
        if match:
            found.append((match.group(1).split(" and "), match.group(2), match.group(3)))
    return found


def test_readme(args):
    notices = notices_records((args.bundle / NOTICES).read_text(encoding="utf-8"))
    check(len(notices) >= 8, "the notices list only %d components" % len(notices))
    ours = {p.relative_to(args.bundle).as_posix() for p in args.bundle.rglob("*")
            if p.is_file() and p.read_bytes()[:2] == b"MZ"} - {"libcrypto-3-x64.dll"}
    named = []
    for names, licence, written in readme_components(args.readme.read_text(encoding="utf-8")):
        if written == EVERY_FILE_OF_OURS:
            files = ours
        else:
            parts = re.split(r", | and ", written)
            files = {re.search(r"\(([^)]+)\)$", f).group(1) if f.endswith(")") else f for f in parts}
        for name in names:
            matches = [r for r in notices if r[0] == name or r[0].startswith(name + " (") or "(%s)" % name in r[0]]
            if not check(len(matches) == 1, "the README names %r, which is %d components of the notices"
                         % (name, len(matches))):
                continue
            title, notices_licence, notices_files = matches[0]
            named.append(title)
            check(licence == notices_licence, "the README gives %s the licence %s, the notices %s"
                  % (name, licence, notices_licence))
            check(files == notices_files, "the README says %s is in %s, the notices in %s"
                  % (name, sorted(files), sorted(notices_files)))
    check(sorted(named) == sorted(r[0] for r in notices),
          "the README lists %s, the notices %s" % (sorted(named), sorted(r[0] for r in notices)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["linker-view", "contents", "unnamed-licence", "refusals", "readme"])
    parser.add_argument("--bundle", type=pathlib.Path)
    parser.add_argument("--openssl-prefix", type=pathlib.Path)
    parser.add_argument("--openssl-source", type=pathlib.Path)
    parser.add_argument("--probe", type=pathlib.Path)
    parser.add_argument("--probe-map", type=pathlib.Path)
    parser.add_argument("--manifest", type=pathlib.Path)
    parser.add_argument("--generator", type=pathlib.Path)
    parser.add_argument("--licences", type=pathlib.Path)
    parser.add_argument("--work", type=pathlib.Path)
    parser.add_argument("--readme", type=pathlib.Path)
    args = parser.parse_args()
    {"linker-view": test_linker_view, "contents": test_contents, "unnamed-licence": test_unnamed_licence,
     "refusals": test_refusals, "readme": test_readme}[args.command](args)
    for failure in failures:
        print("FAILED: %s" % failure)
    print("%s: %s" % (args.command, "failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
