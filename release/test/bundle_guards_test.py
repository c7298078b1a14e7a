#!/usr/bin/python3
"""Cheap guards of a bundle that rebuilds byte for byte (the full check is make reproducibility-check).

    bundle_guards_test.py --bundle DIR --staging DIR --source-date-epoch N --openssl-prefix DIR PATH...

For every file of the bundle:
  - no folder of this build inside it (PATH..., as bytes and as UTF-16), nor OpenSSL's work folder;
  - no date and time of the build: no text in the forms __DATE__, __TIME__ with a date, ctime() or
    ISO 8601 write, except the one OpenSSL states ("built on:"), which must be its source's date;
    and neither the day it was built nor the commit's day in those forms or as YYYYMMDD;
  - a PE file's time stamps (file header, export, resource and debug directories) are zero or the
    commit's time, never the link's; its length is a multiple of 8 and its checksum right, so that
    taking a signature out of a signed copy gives it back exactly;
and every signed copy in the package's staging folder, its signature taken out by osslsigncode, is
the bundle's file exactly.
"""

import argparse
import datetime
import pathlib
import re
import subprocess
import sys
import tempfile

import pefile

MONTHS = r"(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)"
DAYS = r"(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun)"
DATE_FORMS = [
    re.compile(rb"%s %s [ 0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] (?:19|20)[0-9]{2}" % (DAYS.encode(), MONTHS.encode())),
    re.compile(rb"%s [ 0-3][0-9] (?:19|20)[0-9]{2}" % MONTHS.encode()),
    re.compile(rb"(?:19|20)[0-9]{2}-[01][0-9]-[0-3][0-9][T ][0-2][0-9]:[0-5][0-9]"),
]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def forms(text):
    return [text.encode(), text.encode("utf-16-le")]


def day_forms(day):
    return [day.strftime("%Y-%m-%d"), day.strftime("%b %e %Y"), day.strftime("%b %d %Y"), day.strftime("%Y%m%d"),
            day.strftime("%d/%m/%Y")]


def openssl_built_on(prefix):
    epoch = int((prefix / "share/doc/openssl/source-date-epoch").read_text())
    # As OpenSSL's mkbuildinf.pl writes it: Perl's gmtime in scalar context, then " UTC".
    moment = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    return ("built on: %s %s %2d %s %d UTC" % (moment.strftime("%a"), moment.strftime("%b"), moment.day,
                                                 moment.strftime("%H:%M:%S"), moment.year)).encode()


def pe_time_stamps(pe):
    stamps = {"file header": pe.FILE_HEADER.TimeDateStamp}
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        stamps["export directory"] = pe.DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp
    if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        stamps["resource directory"] = pe.DIRECTORY_ENTRY_RESOURCE.struct.TimeDateStamp
    for i, entry in enumerate(getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])):
        stamps["debug directory %d" % i] = entry.struct.TimeDateStamp
    return stamps


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True, type=pathlib.Path)
    parser.add_argument("--staging", required=True, type=pathlib.Path)
    parser.add_argument("--source-date-epoch", required=True, type=int)
    parser.add_argument("--openssl-prefix", required=True, type=pathlib.Path)
    parser.add_argument("paths", nargs="+", help="folders of this build that must not appear")
    args = parser.parse_args()

    commit_day = datetime.datetime.fromtimestamp(args.source_date_epoch, datetime.timezone.utc).date()
    built_on = openssl_built_on(args.openssl_prefix)
    folders = sorted({p.rstrip("/") for p in args.paths if len(p.rstrip("/")) > 1}) + ["/.openssl-build-"]
    files = sorted(p for p in args.bundle.rglob("*") if p.is_file())
    check(len(files) >= 10, "the bundle holds only %d files" % len(files))
    pe_files = []
    for path in files:
        name = path.relative_to(args.bundle).as_posix()
        data = path.read_bytes()
        for folder in folders:
            for form in forms(folder):
                check(form not in data, "%s holds the build folder %s" % (name, folder))
        for pattern in DATE_FORMS:
            for match in pattern.finditer(data):
                allowed = name == "libcrypto-3-x64.dll" and data[max(0, match.start() - 10):match.end() + 4] == built_on
                check(allowed, "%s holds a date: %r" % (name, data[max(0, match.start() - 20):match.end() + 10]))
        if name == "libcrypto-3-x64.dll":
            check(built_on in data, "libcrypto-3-x64.dll does not say %r" % built_on.decode())
        # Neither the day it was built nor the commit's day, on any day: the one date allowed is the
        # OpenSSL source's, in its "built on" line.
        build_day = datetime.datetime.fromtimestamp(path.stat().st_mtime, datetime.timezone.utc).date()
        undated = data.replace(built_on, b"") if name == "libcrypto-3-x64.dll" else data
        for which, day in (("the day it was built", build_day), ("the commit's day", commit_day)):
            for text in day_forms(day):
                for form in forms(text):
                    check(form not in undated, "%s holds %s: %s" % (name, which, text))
        if data[:2] == b"MZ":
            pe = pefile.PE(data=data)
            pe_files.append(name)
            for where, stamp in pe_time_stamps(pe).items():
                check(stamp in (0, args.source_date_epoch), "%s: the %s's time stamp is %d (%s), neither zero nor the "
                      "commit's time" % (name, where, stamp, datetime.datetime.utcfromtimestamp(stamp)))
            check(len(data) % 8 == 0, "%s is %d bytes long, not a multiple of 8: a signature would pad it" % (name, len(data)))
            check(pe.verify_checksum(), "%s: its PE checksum is wrong, so signing would change it" % name)
    check(len(pe_files) >= 5, "only %d PE files in the bundle" % len(pe_files))

    signed = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name in pe_files:
            shipped = args.staging / name
            if not check(shipped.is_file(), "%s is not in the package's staging folder (make package)" % name):
                continue
            # By its path in the bundle: two shipped files share a name (the program and the launcher).
            out = pathlib.Path(scratch) / (name.replace("/", "_") + ".unsigned")
            result = subprocess.run(["osslsigncode", "remove-signature", "-in", str(shipped), "-out", str(out)],
                                    capture_output=True, text=True)
            if check(result.returncode == 0, "osslsigncode remove-signature failed on %s: %s" % (shipped, result.stdout)):
                check(shipped.read_bytes() != out.read_bytes(), "%s was shipped unsigned" % name)
                check(out.read_bytes() == (args.bundle / name).read_bytes(),
                      "%s without its signature is not the bundle's file" % name)
                signed += 1
    print("%d files, %d PE files, %d signed copies checked" % (len(files), len(pe_files), signed))
    for failure in failures:
        print("FAILED: %s" % failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
