#!/usr/bin/python3
"""The update feed that `make package` writes beside the setup, against the setup itself.

Usage: test_update_feed.py --feed update.json --setup SETUP.exe --public-keys KEYS.pem
                           --configured-setup-url URL-OR-EMPTY
(with the build's shared_names.py on PYTHONPATH)

The signature is checked with python3-cryptography against the public keys the build compiled in; the
setup's size and hash with os.stat and sha256sum; its version and build against the version the build was
configured with; its URL against TORQUENIX_UPDATE_SETUP_URL as configured, or, unset, against the
default the README states, written out here. Exits 77 (skipped) when the build trusts real keys and was given no key to sign with.
"""

import argparse
import base64
import calendar
import hashlib
import json
import pathlib
import re
import subprocess
import sys
import time

from cryptography.hazmat.primitives import serialization

import shared_names

SKIPPED = 77
# The README's defaults ("Publishing a release"): the feed's URL, and the setup's beside it.
README_FEED_URL = "https://updates.torquenix.example/windows-x64/update.json"
README_SETUP_FOLDER = "https://updates.torquenix.example/windows-x64/"


def expected_setup_url(configured):
    """Where the feed must send programs for the setup: the configured URL, else the feed URL's folder
    and the setup's file name (the README's literal one when the feed URL is its default too)."""
    if configured:
        return configured
    name = "%s-%s-setup.exe" % (shared_names.PRODUCT_NAME, shared_names.FILE_VERSION)
    if shared_names.UPDATE_FEED_URL == README_FEED_URL:
        return README_SETUP_FOLDER + name
    feed = re.split(r"[?#]", shared_names.UPDATE_FEED_URL, maxsplit=1)[0]
    return feed[:feed.rindex("/") + 1] + name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--feed", required=True, type=pathlib.Path)
    parser.add_argument("--setup", required=True, type=pathlib.Path)
    parser.add_argument("--public-keys", required=True, type=pathlib.Path)
    parser.add_argument("--configured-setup-url", required=True,
                        help="TORQUENIX_UPDATE_SETUP_URL as configured; empty when it was not set")
    parser.add_argument("--signed-by-build", action="store_true", help="the build's throwaway key signs")
    args = parser.parse_args()
    if not args.feed.exists() and not args.signed_by_build:
        print("skipped: the build trusts real keys and TORQUENIX_UPDATE_SIGNING_KEY named none")
        return SKIPPED

    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            failures.append(what)

    envelope = json.loads(args.feed.read_bytes())
    payload = base64.b64decode(envelope["payload"], validate=True)
    payload_type = envelope["payloadType"].encode()
    pae = b"DSSEv1 %d %s %d %s" % (len(payload_type), payload_type, len(payload), payload)
    trusted = {}
    text = args.public_keys.read_text()
    for block in re.findall(r"-----BEGIN PUBLIC KEY-----.*?-----END PUBLIC KEY-----", text, re.DOTALL):
        key = serialization.load_pem_public_key(block.encode())
        raw = key.public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
        trusted[hashlib.sha256(raw).hexdigest()[:16]] = key
    verified = []
    for signature in envelope["signatures"]:
        key = trusted.get(signature["keyid"])
        if key is not None:
            key.verify(base64.b64decode(signature["sig"]), pae)  # raises when it does not verify
            verified.append(signature["keyid"])
    check(bool(verified), "signed by a key the build trusts (%s)" % ", ".join(verified))

    manifest = json.loads(payload)
    sha256sum = subprocess.run(["sha256sum", str(args.setup)], capture_output=True, text=True,
                               check=True).stdout.split()[0]
    url = expected_setup_url(args.configured_setup_url)
    check(manifest["setup"] == {"url": url, "size": args.setup.stat().st_size, "sha256": sha256sum},
          "the setup's URL, size and SHA-256: %s" % manifest["setup"])
    check(manifest["version"] == shared_names.VERSION and manifest["build"] == shared_names.FILE_VERSION,
          "version %s, build %s" % (manifest["version"], manifest["build"]))
    check(manifest["product"] == shared_names.PRODUCT_NAME and manifest["platform"] == shared_names.UPDATE_PLATFORM,
          "product %s, platform %s" % (manifest["product"], manifest["platform"]))
    check(isinstance(manifest["sequence"], int) and manifest["sequence"] > 0, "sequence %r" % manifest["sequence"])
    # Written by `make package` before the tests: issued within the day, valid for 30 days.
    issued = calendar.timegm(time.strptime(manifest["issued"], "%Y-%m-%dT%H:%M:%SZ"))
    expires = calendar.timegm(time.strptime(manifest["expires"], "%Y-%m-%dT%H:%M:%SZ"))
    check(abs(time.time() - issued) < 86400 and expires - issued == 30 * 86400,
          "issued %s, expires %s" % (manifest["issued"], manifest["expires"]))
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
