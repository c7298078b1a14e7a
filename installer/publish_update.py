#!/usr/bin/python3
"""Writes the signed update feed (update.json) for a setup program.

The feed is a DSSE envelope: {"payloadType", "payload" (base64 of the manifest), "signatures": [{"keyid",
"sig"}]}; each signature is Ed25519 over DSSE's pre-authentication encoding of the type and the manifest's
bytes, and each keyid the first 16 hex digits of the SHA-256 of the raw public key. The manifest names the
setup (its URL, size and SHA-256), its version and build, the feed's sequence, when it was issued and when
it expires. Every installed copy checks all of it before it downloads anything.

    publish_update.py --setup TORQUENIX-19.1.2.410-setup.exe \\
        --url https://updates.example/windows-x64/TORQUENIX-19.1.2.410-setup.exe \\
        --key /secure/update-key.pem --previous live/update.json --output update.json

The version (19.1.2) and build (19.1.2.410) come from the setup's version block unless given. The sequence
is the issue time in Unix seconds, which grows by itself; every copy refuses a feed with a lower sequence
than one it accepted before, as a rollback. --previous names the feed that is live now: the tool refuses a
sequence at or below its sequence, or more than a year of seconds above it (a mistyped number would lock
out every later feed). --sequence gives the sequence by hand (default: TORQUENIX_UPDATE_SEQUENCE, else the
issue time). A feed expires after 30 days unless told otherwise, 90 at most: publish it again before then,
even when nothing else changed. --key may be given more than once (a feed signed by an old and a new key
while keys change); without it the key comes from the file that TORQUENIX_UPDATE_SIGNING_KEY names.

Before it replaces the output, the tool runs the feed it signed through the copies' own verification
(verify-feed, built natively from the program's code: make native): every check a copy makes, with the
keys of --trusted (else the signing keys), this machine's clock, and the previous feed's sequence. A feed
that a copy would refuse is never written.
"""

import argparse
import base64
import datetime
import hashlib
import importlib.util
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey, Ed25519PublicKey

HERE = pathlib.Path(__file__).resolve().parent
DEFAULT_NAMES = HERE.parent / "build" / "windows" / "generated" / "shared_names" / "shared_names.py"
DEFAULT_VERIFIER = HERE.parent / "build" / "native" / "bin" / "verify-feed"
KEY_VARIABLE = "TORQUENIX_UPDATE_SIGNING_KEY"
SEQUENCE_VARIABLE = "TORQUENIX_UPDATE_SEQUENCE"
# What every installed copy refuses: checked before the setup is read, so that a huge file costs nothing.
# The copies' verification decides the rest.
MAX_SETUP_BYTES = 512 * 1024 * 1024
# The most a sequence may lie above the live feed's: with sequences as issue times, a year of seconds.
MAX_SEQUENCE_STEP = 365 * 86400


class Refusal(Exception):
    """A feed that the tool will not write, and why."""


def load_names(path):
    """The build's shared_names.py: the product, platform and payload type every copy expects."""
    if not path.is_file():
        raise Refusal("%s is missing: configure the Windows tree first, or give --names" % path)
    spec = importlib.util.spec_from_file_location("shared_names", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def version_block(setup):
    """(version, build) from |setup|'s fixed file version, or None when it has no version block."""
    import pefile  # only when needed: a setup given with --version and --build needs no pefile
    try:
        pe = pefile.PE(str(setup), fast_load=True)
        pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        fixed = pe.VS_FIXEDFILEINFO[0]
    except (pefile.PEFormatError, AttributeError, IndexError):
        return None
    parts = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
             fixed.FileVersionLS & 0xFFFF)
    return "%d.%d.%d" % parts[:3], "%d.%d.%d.%d" % parts


def setup_facts(setup):
    """(size, SHA-256 in lower-case hex) of the file, read once."""
    digest = hashlib.sha256()
    size = 0
    with open(setup, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
            size += len(chunk)
    return size, digest.hexdigest()


def rfc3339(moment):
    return moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def parse_time(text):
    """An RFC 3339 UTC time as the programs read it: 2026-12-15T21:30:00Z."""
    try:
        return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
    except ValueError:
        raise Refusal("%r is not a UTC time like 2026-12-15T21:30:00Z" % text) from None


def load_key(path, password_file=None):
    password = None
    if password_file:
        password = pathlib.Path(password_file).read_bytes().rstrip(b"\r\n")
    try:
        key = serialization.load_pem_private_key(pathlib.Path(path).read_bytes(), password=password)
    except (OSError, ValueError, TypeError) as error:
        raise Refusal("%s: not a readable PEM private key (%s)" % (path, error)) from None
    if not isinstance(key, Ed25519PrivateKey):
        raise Refusal("%s: not an Ed25519 key" % path)
    return key


def raw_public(key):
    return key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def keyid(raw):
    return hashlib.sha256(raw).hexdigest()[:16]


def trusted_raw_keys(path):
    """The raw public keys of a PEM file of "PUBLIC KEY" blocks (the file a build compiles in)."""
    text = pathlib.Path(path).read_text(encoding="ascii")
    keys = []
    for block in re.findall(r"-----BEGIN PUBLIC KEY-----.*?-----END PUBLIC KEY-----", text, re.DOTALL):
        key = serialization.load_pem_public_key(block.encode())
        if isinstance(key, Ed25519PublicKey):
            keys.append(key.public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw))
    return keys


def pre_authentication_encoding(payload_type, payload):
    t = payload_type.encode()
    return b"DSSEv1 %d %s %d %s" % (len(t), t, len(payload), payload)


def build_feed(names, keys, *, url, size, sha256, version, build, sequence, issued, expires, critical,
               notes_url=None):
    """The feed's bytes, signed: whether a copy accepts them is verify()'s to say."""
    if not keys:
        raise Refusal("no key to sign with")
    manifest = {
        "product": names.PRODUCT_NAME,
        "platform": names.UPDATE_PLATFORM,
        "sequence": sequence,
        "issued": rfc3339(issued),
        "expires": rfc3339(expires),
        "version": version,
        "build": build,
        "critical": critical,
    }
    if notes_url is not None:
        manifest["notesUrl"] = notes_url
    manifest["setup"] = {"url": url, "size": size, "sha256": sha256}
    payload = json.dumps(manifest, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    signed = pre_authentication_encoding(names.UPDATE_PAYLOAD_TYPE, payload)
    signatures = []
    for key in keys:
        signature = key.sign(signed)
        # Checked at once: a feed that does not verify must never leave the tool.
        key.public_key().verify(signature, signed)
        signatures.append({"keyid": keyid(raw_public(key)), "sig": base64.b64encode(signature).decode()})
    envelope = {"payloadType": names.UPDATE_PAYLOAD_TYPE, "payload": base64.b64encode(payload).decode(),
                "signatures": signatures}
    return (json.dumps(envelope, indent=2) + "\n").encode()


def public_pem(keys):
    return b"".join(key.public_key().public_bytes(serialization.Encoding.PEM,
                                                  serialization.PublicFormat.SubjectPublicKeyInfo) for key in keys)


def verify(verifier, feed, trusted_pem, now, highest):
    """Runs |feed| through the copies' verification; raises Refusal with the check that refused it."""
    if not verifier.is_file():
        raise Refusal("%s is missing: build the native tree (make native), or give --verifier" % verifier)
    with tempfile.TemporaryDirectory() as folder:
        feed_file, keys_file = pathlib.Path(folder) / "feed.json", pathlib.Path(folder) / "trusted.pem"
        feed_file.write_bytes(feed)
        keys_file.write_bytes(trusted_pem)
        command = [str(verifier), str(feed_file), str(keys_file), str(now)]
        if highest is not None:
            command.append(str(highest))
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
    try:
        verdict = json.loads(result.stdout) if result.returncode == 0 else None
    except ValueError:
        verdict = None
    if verdict is None:
        raise Refusal("%s could not check the feed: %s" % (verifier, result.stderr.strip()))
    if verdict["check"] != "accepted":
        raise Refusal("every copy would refuse this feed: %s (%s)" % (verdict["check"], verdict["detail"]))


def previous_sequence(path):
    """The sequence of the live feed |path|, as the copies read it from its payload."""
    try:
        envelope = json.loads(pathlib.Path(path).read_bytes())
        sequence = json.loads(base64.b64decode(envelope["payload"], validate=True))["sequence"]
    except (OSError, ValueError, KeyError, TypeError) as error:
        raise Refusal("%s: not a feed whose sequence can be read (%s)" % (path, error)) from None
    if not isinstance(sequence, int) or isinstance(sequence, bool) or not 0 <= sequence < 2**64:
        raise Refusal("%s: its sequence %r is not a number from 0 to 2^64 - 1" % (path, sequence))
    return sequence


def write_atomically(path, data):
    """Replaces |path| in one step, so that a web server never serves half a feed."""
    path = pathlib.Path(path)
    with tempfile.NamedTemporaryFile(dir=path.parent, prefix=path.name + ".", delete=False) as f:
        f.write(data)
    os.chmod(f.name, 0o644)
    os.replace(f.name, path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0], epilog=__doc__.split("\n", 2)[2],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--setup", required=True, type=pathlib.Path, help="the setup program to offer")
    parser.add_argument("--url", required=True, help="where programs download the setup (https)")
    parser.add_argument("--key", action="append", help="PKCS#8 PEM Ed25519 private key (repeatable); "
                        "default: the file %s names" % KEY_VARIABLE)
    parser.add_argument("--key-password-file", help="the keys' password, one line, if they are encrypted")
    parser.add_argument("--sequence", type=int, help="higher than any feed published before (default: "
                        "%s, else the issue time in Unix seconds)" % SEQUENCE_VARIABLE)
    parser.add_argument("--previous", type=pathlib.Path,
                        help="the feed that is live now: refuse a sequence at or below its sequence, or more "
                        "than a year of seconds above it")
    parser.add_argument("--version", help="the version users see, e.g. 19.1.2 (default: from the setup)")
    parser.add_argument("--build", help="the four-part file version, e.g. 19.1.2.410 (default: from the setup)")
    parser.add_argument("--issued", help="UTC time, e.g. 2026-12-15T21:30:00Z (default: now)")
    expiry = parser.add_mutually_exclusive_group()
    expiry.add_argument("--expires", help="UTC time the feed expires")
    expiry.add_argument("--expires-in-days", type=float, default=30, help="days after issue (default 30)")
    parser.add_argument("--notes-url", help="an https page about the release")
    parser.add_argument("--critical", action="store_true", help="mark the update critical")
    parser.add_argument("--trusted", type=pathlib.Path,
                        help="a PEM file of the public keys a build trusts: refuse to sign with any other key")
    parser.add_argument("--names", type=pathlib.Path, default=DEFAULT_NAMES,
                        help="the build's shared_names.py (default: the Windows tree's)")
    parser.add_argument("--skip-without-key", action="store_true",
                        help="write nothing and succeed when no key is given and %s is unset" % KEY_VARIABLE)
    parser.add_argument("--skip-without-sequence", action="store_true",
                        help="write nothing and succeed when no --sequence is given and %s is unset (a "
                        "build's own feed signed with a real key)" % SEQUENCE_VARIABLE)
    parser.add_argument("--verifier", type=pathlib.Path, default=DEFAULT_VERIFIER,
                        help="the copies' verification, verify-feed (default: the native tree's)")
    parser.add_argument("--output", "-o", type=pathlib.Path, help="the feed file (default: standard output)")
    args = parser.parse_args(argv)

    try:
        key_files = args.key or ([os.environ[KEY_VARIABLE]] if os.environ.get(KEY_VARIABLE) else [])
        sequence = args.sequence
        if sequence is None and os.environ.get(SEQUENCE_VARIABLE):
            try:
                sequence = int(os.environ[SEQUENCE_VARIABLE])
            except ValueError:
                raise Refusal("%s=%r is not a number" % (SEQUENCE_VARIABLE, os.environ[SEQUENCE_VARIABLE])) from None
        if key_files and sequence is None and args.skip_without_sequence:
            print("No update feed written: signing with a real key needs --sequence or %s" % SEQUENCE_VARIABLE)
            return 0
        if not key_files:
            if args.skip_without_key:
                print("No update feed written: no --key and %s is unset" % KEY_VARIABLE)
                return 0
            raise Refusal("no --key given and %s is unset" % KEY_VARIABLE)
        keys = [load_key(path, args.key_password_file) for path in key_files]
        if args.trusted:
            trusted = trusted_raw_keys(args.trusted)
            for path, key in zip(key_files, keys):
                if raw_public(key) not in trusted:
                    raise Refusal("%s is not one of the keys in %s: programs would refuse the feed" %
                                  (path, args.trusted))
        names = load_names(args.names)
        if not args.setup.is_file():
            raise Refusal("%s is not a file" % args.setup)
        # Before it is read: no program would take it anyway.
        if args.setup.stat().st_size > MAX_SETUP_BYTES:
            raise Refusal("the setup is %d bytes; programs refuse more than %d" % (args.setup.stat().st_size,
                                                                                 MAX_SETUP_BYTES))
        size, sha256 = setup_facts(args.setup)
        version, build = args.version, args.build
        block = version_block(args.setup)
        if block is not None:
            for name, given, found in (("version", version, block[0]), ("build", build, block[1])):
                if given is not None and given != found:
                    raise Refusal("--%s %s, but the setup's version block says %s" % (name, given, found))
            version, build = block
        elif version is None or build is None:
            raise Refusal("%s has no version block: give --version and --build" % args.setup)
        issued = parse_time(args.issued) if args.issued else datetime.datetime.now(datetime.timezone.utc).replace(
            microsecond=0)
        if args.expires:
            expires = parse_time(args.expires)
        else:
            expires = issued + datetime.timedelta(days=args.expires_in_days)
        if sequence is None:
            sequence = int(issued.timestamp())
        highest = None
        if args.previous:
            highest = previous_sequence(args.previous)
            if sequence <= highest:
                raise Refusal("the sequence %d is not above the live feed's, %d" % (sequence, highest))
            if sequence > highest + MAX_SEQUENCE_STEP:
                raise Refusal("the sequence %d is more than a year of seconds above the live feed's, %d: every "
                              "later feed would have to lie above it" % (sequence, highest))
        feed = build_feed(names, keys, url=args.url, size=size, sha256=sha256, version=version, build=build,
                          sequence=sequence, issued=issued, expires=expires, critical=args.critical,
                          notes_url=args.notes_url)
        trusted_pem = args.trusted.read_bytes() if args.trusted else public_pem(keys)
        verify(args.verifier, feed, trusted_pem, int(time.time()), highest)
    except Refusal as refusal:
        sys.stderr.write("publish_update.py: %s\n" % refusal)
        return 1
    if args.output:
        write_atomically(args.output, feed)
        print("Update feed: %s (build %s, sequence %d, expires %s)" % (args.output, build, sequence, rfc3339(expires)))
    else:
        sys.stdout.buffer.write(feed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
