#!/usr/bin/env python3
"""Writes the feeds of the updater core's table test, signed with python3-cryptography, independently of
the program's own code.

Usage: write_test_feeds.py FOLDER

FOLDER receives cases.json and one file per feed. cases.json: {"now": unix seconds, "keys": [hex of each
trusted raw public key, with its keyid computed here], "cases": [{"name", "feed" (file name), "highest"
(the highest sequence accepted before, or null), "expect" (the check's log words), and for an accepted
feed "manifest" (the fields it must read)}]}.

Two tables. "single": each feed fails one check and passes every other. "order": each feed fails one
check and every check after it, so only the order of the checks decides the verdict.
"""

import base64
import hashlib
import json
import pathlib
import sys

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

PAYLOAD_TYPE = "application/vnd.torquenix.update+json"
NOW = 1797336000  # 2026-12-15T12:00:00Z
DAY = 86400
HIGHEST = 5
MAX_FEED = 64 * 1024
MAX_SETUP = 512 * 1024 * 1024


def raw_public(key):
    return key.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)


def keyid(key):
    return hashlib.sha256(raw_public(key)).hexdigest()[:16]


def rfc3339(seconds):
    import datetime
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


# Fixed seeds: the same keys every run.
TRUSTED = Ed25519PrivateKey.from_private_bytes(bytes(range(32)))
TRUSTED_NEXT = Ed25519PrivateKey.from_private_bytes(bytes(range(32, 64)))
STRANGER = Ed25519PrivateKey.from_private_bytes(bytes(range(64, 96)))


def pae(payload_type, payload):
    t = payload_type.encode()
    return b"DSSEv1 %d %s %d %s" % (len(t), t, len(payload), payload)


def manifest(**changes):
    fields = {
        "product": "TORQUENIX",
        "platform": "windows-x64",
        "sequence": 7,
        "issued": rfc3339(NOW - 3600),
        "expires": rfc3339(NOW + 30 * DAY),
        "version": "19.1.2",
        "build": "19.1.2.410",
        "critical": False,
        "setup": {"url": "https://updates.example/TORQUENIX-19.1.2.410-setup.exe", "size": 3145728,
                  "sha256": "ab" * 32},
    }
    for name, value in changes.items():
        if name.startswith("setup_"):
            fields["setup"] = dict(fields["setup"])
            target, name = fields["setup"], name[len("setup_"):]
        else:
            target = fields
        if value is DROP:
            del target[name]
        else:
            target[name] = value
    return fields


DROP = object()


def b64(data):
    return base64.b64encode(data).decode()


def envelope(payload, signers=(TRUSTED,), payload_type=PAYLOAD_TYPE, signed_bytes=None, signatures=None,
             raw_payload=None):
    """The feed's bytes. |payload|: a manifest dict or bytes."""
    if isinstance(payload, dict):
        payload = json.dumps(payload).encode()
    message = signed_bytes if signed_bytes is not None else pae(payload_type, payload)
    if signatures is None:
        signatures = [{"keyid": keyid(k), "sig": b64(k.sign(message))} for k in signers]
    feed = {"payloadType": payload_type, "payload": raw_payload if raw_payload is not None else b64(payload),
            "signatures": signatures}
    return json.dumps(feed).encode()


def padded_to(size, **changes):
    """A valid, signed feed of exactly |size| bytes: the manifest carries a field the reader ignores, and
    blanks after the envelope make up the last few bytes."""
    body = manifest(**changes)
    body["padding"] = ""
    low, high = 0, size
    while low < high:  # the longest padding whose feed still fits
        middle = (low + high + 1) // 2
        body["padding"] = "x" * middle
        if len(envelope(body)) <= size:
            low = middle
        else:
            high = middle - 1
    body["padding"] = "x" * low
    feed = envelope(body)
    feed += b" " * (size - len(feed))
    assert len(feed) == size, (len(feed), size)
    return feed


def single_cases():
    accepted_manifest = manifest(notesUrl="https://torquenix.example/notas/19.1.2")
    other_type_sig = TRUSTED.sign(pae("application/json", json.dumps(manifest()).encode()))
    cases = [
        # Accepted, with the edges of every check.
        ("accepted", envelope(accepted_manifest), "accepted", accepted_manifest),
        ("accepted: the second trusted key", envelope(manifest(), signers=(TRUSTED_NEXT,)), "accepted", None),
        ("accepted: an unknown signer beside a trusted one", envelope(manifest(), signers=(STRANGER, TRUSTED)),
         "accepted", None),
        ("accepted: sequence equal to the highest", envelope(manifest(sequence=HIGHEST)), "accepted", None),
        ("accepted: issued a day ahead", envelope(manifest(issued=rfc3339(NOW + DAY))), "accepted", None),
        ("accepted: expires in a second", envelope(manifest(expires=rfc3339(NOW + 1))), "accepted", None),
        ("accepted: setup of 512 MiB", envelope(manifest(setup_size=MAX_SETUP)), "accepted", None),
        ("accepted: http to 127.0.0.1", envelope(manifest(setup_url="http://127.0.0.1:8123/s.exe")), "accepted", None),
        ("accepted: http to localhost", envelope(manifest(setup_url="http://localhost/s.exe")), "accepted", None),
        ("accepted: http to [::1]", envelope(manifest(setup_url="http://[::1]:80/s.exe?x=1")), "accepted", None),
        ("accepted: exactly 64 KiB", padded_to(MAX_FEED), "accepted", None),
        ("accepted: a fraction of a second", envelope(manifest(issued="2026-12-15T11:00:00.123456Z")), "accepted",
         None),
        ("accepted: a large sequence", envelope(manifest(sequence=2**64 - 1)), "accepted", None),
        # Too large.
        ("too large: 64 KiB and one byte", padded_to(MAX_FEED + 1), "too large", None),
        ("too large: 65 KiB of anything", b"{" * (65 * 1024), "too large", None),
        # Malformed envelopes.
        ("malformed: broken JSON", envelope(manifest())[:-1], "malformed", None),
        ("malformed: not an object", b"[]", "malformed", None),
        ("malformed: empty", b"", "malformed", None),
        ("malformed: payload not base64", envelope(manifest(), raw_payload="%%%%"), "malformed", None),
        ("malformed: payload in URL-safe base64",
         envelope(manifest(), raw_payload=base64.urlsafe_b64encode(b"\xfb\xff" + b"x" * 10).decode()), "malformed",
         None),
        ("malformed: payload base64 unpadded", envelope(manifest(), raw_payload="eyJ9"[:3]), "malformed", None),
        ("malformed: another payload type", envelope(manifest(), payload_type="application/json"), "malformed", None),
        ("malformed: no signatures", envelope(manifest(), signatures=[]), "malformed", None),
        ("malformed: 17 signatures", envelope(manifest(), signers=(TRUSTED,) * 17), "malformed", None),
        ("malformed: a signature of 63 bytes", envelope(manifest(), signatures=[{"keyid": keyid(TRUSTED),
                                                                                 "sig": b64(b"\0" * 63)}]),
         "malformed", None),
        ("malformed: keyid not a string", envelope(manifest(), signatures=[{"keyid": 7, "sig": b64(b"\0" * 64)}]),
         "malformed", None),
        ("malformed: envelope nested deep", b'{"a":' * 20 + b"1" + b"}" * 20, "malformed", None),
        # Malformed manifests (signed: only their form is wrong).
        ("malformed: manifest broken JSON", envelope(b'{"product": "TORQUENIX"'), "malformed", None),
        ("malformed: manifest not UTF-8", envelope(json.dumps(manifest()).replace("TORQUENIX", "TORQU\xff")
                                                   .encode("latin-1")), "malformed", None),
        ("malformed: a key twice",
         envelope(json.dumps(manifest(sequence=7))[:-1].encode() + b', "sequence": 9}'), "malformed", None),
        ("malformed: manifest nested deep", envelope(manifest(extra=json.loads('[' * 12 + ']' * 12))), "malformed",
         None),
        ("malformed: sequence a string", envelope(manifest(sequence="7")), "malformed", None),
        ("malformed: sequence negative", envelope(manifest(sequence=-1)), "malformed", None),
        ("malformed: sequence not whole", envelope(manifest(sequence=7.0)), "malformed", None),
        ("malformed: sequence past 64 bits", envelope(manifest(sequence=2**64)), "malformed", None),
        ("malformed: critical a string", envelope(manifest(critical="false")), "malformed", None),
        ("malformed: product missing", envelope(manifest(product=DROP)), "malformed", None),
        ("malformed: version of two numbers", envelope(manifest(version="19.1")), "malformed", None),
        ("malformed: build of three numbers", envelope(manifest(build="19.1.2")), "malformed", None),
        ("malformed: build past 16 bits", envelope(manifest(build="19.1.2.65536")), "malformed", None),
        ("malformed: issued with an offset", envelope(manifest(issued="2026-12-15T11:00:00+00:00")), "malformed",
         None),
        ("malformed: expires on 31 November", envelope(manifest(expires="2026-11-31T00:00:00Z")), "malformed", None),
        ("malformed: expires a number", envelope(manifest(expires=NOW + DAY)), "malformed", None),
        ("malformed: notesUrl over http", envelope(manifest(notesUrl="http://torquenix.example/notes")),
         "malformed", None),
        ("malformed: setup missing", envelope(manifest(setup=DROP)), "malformed", None),
        ("malformed: setup.size a string", envelope(manifest(setup_size="3145728")), "malformed", None),
        ("malformed: setup.sha256 upper case", envelope(manifest(setup_sha256="AB" * 32)), "malformed", None),
        ("malformed: setup.sha256 short", envelope(manifest(setup_sha256="ab" * 31)), "malformed", None),
        ("malformed: setup.url a list", envelope(manifest(setup_url=["https://a.example/"])), "malformed", None),
        # Signatures.
        ("signature: bad signature", envelope(manifest(), signatures=[{"keyid": keyid(TRUSTED),
                                                                       "sig": b64(bytes(64))}]), "signature", None),
        ("signature: unknown keyid", envelope(manifest(), signers=(STRANGER,)), "signature", None),
        ("signature: over other bytes", envelope(manifest(), signed_bytes=pae(PAYLOAD_TYPE, json.dumps(
            manifest(sequence=8)).encode())), "signature", None),
        ("signature: over the payload alone", envelope(manifest(), signed_bytes=json.dumps(manifest()).encode()),
         "signature", None),
        ("signature: over another payload type",
         envelope(manifest(), signatures=[{"keyid": keyid(TRUSTED), "sig": b64(other_type_sig)}]), "signature",
         None),
        ("signature: a trusted keyid, another key's signature",
         envelope(manifest(), signatures=[{"keyid": keyid(TRUSTED),
                                           "sig": b64(STRANGER.sign(pae(PAYLOAD_TYPE,
                                                                        json.dumps(manifest()).encode())))}]),
         "signature", None),
        # The rest of the checks.
        ("product: another product", envelope(manifest(product="OTHERPRODUCT")), "product or platform", None),
        ("platform: another platform", envelope(manifest(platform="windows-arm64")), "product or platform", None),
        ("expired: expires now", envelope(manifest(expires=rfc3339(NOW))), "expired", None),
        ("expired: a year ago", envelope(manifest(issued=rfc3339(NOW - 400 * DAY), expires=rfc3339(NOW - 365 * DAY))),
         "expired", None),
        ("issued in the future: a day and a second ahead", envelope(manifest(issued=rfc3339(NOW + DAY + 1))),
         "issued in the future", None),
        ("rollback: lower than the highest", envelope(manifest(sequence=HIGHEST - 1)), "rollback", None),
        ("setup too large: 512 MiB and one byte", envelope(manifest(setup_size=MAX_SETUP + 1)), "setup too large",
         None),
        ("setup URL: http to another host", envelope(manifest(setup_url="http://updates.example/s.exe")),
         "setup URL", None),
        ("setup URL: http to 127.0.0.2", envelope(manifest(setup_url="http://127.0.0.2/s.exe")), "setup URL", None),
        ("setup URL: a user before the loopback host",
         envelope(manifest(setup_url="http://127.0.0.1@updates.example/s.exe")), "setup URL", None),
        ("setup URL: ftp", envelope(manifest(setup_url="ftp://updates.example/s.exe")), "setup URL", None),
        ("setup URL: upper-case scheme", envelope(manifest(setup_url="HTTPS://updates.example/s.exe")), "setup URL",
         None),
        ("setup URL: no host", envelope(manifest(setup_url="https:///s.exe")), "setup URL", None),
        ("setup URL: a blank", envelope(manifest(setup_url="https://updates.example/a b.exe")), "setup URL", None),
        ("setup URL: a backslash", envelope(manifest(setup_url="https://updates.example\\@evil/s.exe")),
         "setup URL", None),
    ]
    return cases


def order_cases():
    """Each fails its check and every one after it."""
    late = dict(setup_url="http://updates.example/s.exe", setup_size=MAX_SETUP + 1)
    rollback = dict(sequence=HIGHEST - 1, **late)
    stale = dict(expires=rfc3339(NOW - DAY), issued=rfc3339(NOW + 2 * DAY), **rollback)
    foreign = dict(product="OTHERPRODUCT", **stale)
    return [
        ("order: too large before malformed", b"[" * (MAX_FEED + 1), "too large", None),
        ("order: malformed before signature", envelope(manifest(critical="yes", **foreign), signers=(STRANGER,)),
         "malformed", None),
        ("order: signature before product", envelope(manifest(**foreign), signers=(STRANGER,)), "signature", None),
        ("order: product before expired", envelope(manifest(**foreign)), "product or platform", None),
        ("order: expired before issued and rollback", envelope(manifest(**stale)), "expired", None),
        ("order: issued before rollback",
         envelope(manifest(issued=rfc3339(NOW + 2 * DAY), **rollback)), "issued in the future", None),
        ("order: rollback before setup size", envelope(manifest(**rollback)), "rollback", None),
        ("order: setup size before setup URL", envelope(manifest(**late)), "setup too large", None),
    ]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: write_test_feeds.py FOLDER\n")
        return 2
    folder = pathlib.Path(argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    cases = []
    for index, (name, feed, expect, fields) in enumerate(single_cases() + order_cases()):
        file_name = "feed-%03d.json" % index
        (folder / file_name).write_bytes(feed)
        case = {"name": name, "feed": file_name, "highest": HIGHEST, "expect": expect}
        if fields is not None:
            case["manifest"] = fields
        cases.append(case)
    # Without a feed accepted before, any sequence passes.
    (folder / "feed-none.json").write_bytes(envelope(manifest(sequence=0)))
    cases.append({"name": "accepted: sequence 0 with none accepted before", "feed": "feed-none.json",
                  "highest": None, "expect": "accepted"})
    keys = [{"keyid": keyid(k), "key": raw_public(k).hex()} for k in (TRUSTED, TRUSTED_NEXT)]
    (folder / "cases.json").write_text(json.dumps({"now": NOW, "keys": keys, "cases": cases}, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
