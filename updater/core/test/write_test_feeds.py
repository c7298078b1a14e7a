#!/usr/bin/env python3
"""Writes the feeds of the updater core's table test, signed with python3-cryptography, independently of
the program's own code.

Usage: write_test_feeds.py FOLDER

FOLDER receives cases.json and one file per feed. cases.json: {"now": unix seconds, "keys": [hex of each
trusted raw public key, with its keyid computed here], "cases": [{"name", "feed" (file name), "highest"
(the highest sequence accepted before, or null), "expect" (the check's log words), for an accepted feed
"manifest" (the fields it must read), and for a case that trusts other keys "keys" (as above)}],
"small_order_keys": [hex of every encoding of a point of small order, from small_order_keys.py],
"tool": [{"name", "fields" (what the publishing tool is given), "expect"}]}.

Three tables. "single": each feed fails one check and passes every other. "order": each feed fails one
check and every check after it, so only the order of the checks decides the verdict. "tool": what the
publishing tool can be asked to write, with times relative to the clock; each is a feed here too, and
the tool's test asks the tool for the same (test_publish_against_client.py): it must refuse exactly
these.
"""

import base64
import hashlib
import json
import pathlib
import sys

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey, Ed25519PublicKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

import small_order_keys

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


def small_order_cases():
    """A feed for each encoding of a point of small order, signed for it without a private key, and a
    table that trusts that key alone: python3-cryptography (OpenSSL) verifies each signature, the
    program must not."""
    cases = []
    for key in small_order_keys.small_order_keys():
        for attempt in range(256):
            body = manifest(padding="%d" % attempt)
            payload = json.dumps(body).encode()
            signature = small_order_keys.forged_signature(key, pae(PAYLOAD_TYPE, payload))
            if signature is not None:
                break
        assert signature is not None
        Ed25519PublicKey.from_public_bytes(key).verify(signature, pae(PAYLOAD_TYPE, payload))
        feed = envelope(payload, signatures=[{"keyid": hashlib.sha256(key).hexdigest()[:16], "sig": b64(signature)}])
        cases.append(("signature: a key of small order, " + key.hex(), feed, "signature", None,
                      [{"keyid": hashlib.sha256(key).hexdigest()[:16], "key": key.hex()}]))
    return cases


LONG_PATH = "a" * 2048
# What the publishing tool is asked for: (name, fields, check). Fields: url, notesUrl, version, build,
# sequence, and issued and expires as seconds from the clock (or expiresAt, a time of its own).
TOOL_CASES = [
    ("accepted", {}, "accepted"),
    ("accepted: notes", {"notesUrl": "https://torquenix.example/notas/19.1.2?lang=pt"}, "accepted"),
    ("accepted: http to 127.0.0.1", {"url": "http://127.0.0.1:8123/s.exe"}, "accepted"),
    ("accepted: http to [::1]", {"url": "http://[::1]/s.exe"}, "accepted"),
    ("accepted: port 65535", {"url": "https://updates.example:65535/s.exe"}, "accepted"),
    ("accepted: 90 days", {"issued": -3600, "expires": -3600 + 90 * DAY}, "accepted"),
    ("notes: a trailing blank", {"notesUrl": "https://torquenix.example/notas "}, "malformed"),
    ("notes: a non-ASCII letter", {"notesUrl": "https://torquenix.example/nota\u00e7\u00e3o"}, "malformed"),
    ("notes: a control character", {"notesUrl": "https://torquenix.example/\u0001notes"}, "malformed"),
    ("notes: DEL", {"notesUrl": "https://torquenix.example/notes\u007f"}, "malformed"),
    ("notes: a fragment", {"notesUrl": "https://torquenix.example/notes#19.1.2"}, "malformed"),
    ("notes: a user", {"notesUrl": "https://reader@torquenix.example/notes"}, "malformed"),
    ("notes: over 2048 characters", {"notesUrl": "https://torquenix.example/" + LONG_PATH}, "malformed"),
    ("notes: http", {"notesUrl": "http://torquenix.example/notes"}, "malformed"),
    ("setup URL: a non-ASCII letter", {"url": "https://updates.example/instala\u00e7\u00e3o.exe"}, "setup URL"),
    ("setup URL: DEL", {"url": "https://updates.example/s\u007f.exe"}, "setup URL"),
    ("setup URL: a control character", {"url": "https://updates.example/s\u001f.exe"}, "setup URL"),
    ("setup URL: a trailing blank", {"url": "https://updates.example/s.exe "}, "setup URL"),
    ("setup URL: over 2048 characters", {"url": "https://updates.example/" + LONG_PATH}, "malformed"),
    ("setup URL: HTTP://", {"url": "HTTP://127.0.0.1/s.exe"}, "setup URL"),
    ("setup URL: HTTPS://", {"url": "HTTPS://updates.example/s.exe"}, "setup URL"),
    ("setup URL: a fragment", {"url": "https://updates.example/s.exe#19.1.2"}, "setup URL"),
    ("setup URL: an empty fragment", {"url": "https://updates.example/s.exe#"}, "setup URL"),
    ("setup URL: a user", {"url": "https://publisher@updates.example/s.exe"}, "setup URL"),
    ("setup URL: a user and password", {"url": "https://publisher:secret@updates.example/s.exe"}, "setup URL"),
    ("setup URL: port 65536", {"url": "https://updates.example:65536/s.exe"}, "setup URL"),
    ("setup URL: port 0", {"url": "https://updates.example:0/s.exe"}, "setup URL"),
    ("setup URL: http elsewhere", {"url": "http://updates.example/s.exe"}, "setup URL"),
    ("version of build: another version", {"version": "19.1.3"}, "version of build"),
    ("version of build: another build", {"build": "19.2.2.410"}, "version of build"),
    ("malformed: build past 16 bits", {"build": "19.1.2.65536"}, "malformed"),
    ("malformed: sequence past 64 bits", {"sequence": 2**64}, "malformed"),
    ("validity period: expires before it is issued", {"issued": 3600, "expires": 1800}, "validity period"),
    ("validity period: expires as it is issued", {"issued": 60, "expires": 60}, "validity period"),
    ("validity period: 90 days and a second", {"issued": -3600, "expires": -3600 + 90 * DAY + 1},
     "validity period"),
    ("validity period: expires in 9999", {"expiresAt": "9999-12-31T23:59:59Z"}, "validity period"),
    ("expired: ten days old", {"issued": -20 * DAY, "expires": -10 * DAY}, "expired"),
    ("issued in the future: two days ahead", {"issued": 2 * DAY, "expires": 30 * DAY}, "issued in the future"),
]
TOOL_SETUP = {"size": 100000, "sha256": "cd" * 32}


def tool_manifest(fields):
    """The manifest the tool would write for |fields|, issued relative to NOW."""
    issued = NOW + fields.get("issued", -3600)
    body = manifest(issued=rfc3339(issued),
                    expires=fields.get("expiresAt") or rfc3339(NOW + fields.get("expires", 30 * DAY)),
                    version=fields.get("version", "19.1.2"), build=fields.get("build", "19.1.2.410"),
                    sequence=fields.get("sequence", issued),
                    setup={"url": fields.get("url", "https://updates.example/TORQUENIX-19.1.2.410-setup.exe"),
                           **TOOL_SETUP})
    if "notesUrl" in fields:
        body["notesUrl"] = fields["notesUrl"]
    return body


def tool_cases():
    return [("tool, " + name, envelope(tool_manifest(fields)), expect, None) for name, fields, expect in TOOL_CASES]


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
    cases += [
        # What a copy refuses that it once took: a version that is not the build's, a feed valid for
        # longer than 90 days or expiring before it was issued, a URL with a fragment or a user.
        ("version of build: version 19.1.3, build 19.1.2.410", envelope(manifest(version="19.1.3")),
         "version of build", None),
        ("version of build: version 19.1.2, build 19.1.20.410", envelope(manifest(build="19.1.20.410")),
         "version of build", None),
        ("accepted: expires 90 days after it is issued",
         envelope(manifest(issued=rfc3339(NOW - 3600), expires=rfc3339(NOW - 3600 + 90 * DAY))), "accepted", None),
        ("validity period: 90 days and a second",
         envelope(manifest(issued=rfc3339(NOW - 3600), expires=rfc3339(NOW - 3600 + 90 * DAY + 1))),
         "validity period", None),
        ("validity period: expires in 9999", envelope(manifest(expires="9999-12-31T23:59:59Z")), "validity period",
         None),
        ("validity period: issued after it expires",
         envelope(manifest(issued=rfc3339(NOW + 3600), expires=rfc3339(NOW + 1800))), "validity period", None),
        ("validity period: expires as it is issued",
         envelope(manifest(issued=rfc3339(NOW + 60), expires=rfc3339(NOW + 60))), "validity period", None),
        ("setup URL: a fragment", envelope(manifest(setup_url="https://updates.example/s.exe#x")), "setup URL", None),
        ("setup URL: a user", envelope(manifest(setup_url="https://u@updates.example/s.exe")), "setup URL", None),
        ("setup URL: a user and password", envelope(manifest(setup_url="https://u:p@updates.example/s.exe")),
         "setup URL", None),
        ("malformed: notesUrl with a fragment", envelope(manifest(notesUrl="https://torquenix.example/n#x")),
         "malformed", None),
        ("malformed: notesUrl with a user", envelope(manifest(notesUrl="https://u@torquenix.example/n")),
         "malformed", None),
        # Verify, then parse: bytes that no trusted key signed reach no parser, however broken.
        ("signature: an unsigned payload that is not JSON", envelope(b"\xff{{{", signers=(STRANGER,)), "signature",
         None),
        ("signature: an unsigned payload nested deep", envelope(b"[" * 5000, signers=(STRANGER,)), "signature",
         None),
    ]
    return cases


def order_cases():
    """Each fails its check and every one after it."""
    late = dict(setup_url="http://updates.example/s.exe", setup_size=MAX_SETUP + 1)
    rollback = dict(sequence=HIGHEST - 1, **late)
    stale = dict(expires=rfc3339(NOW - DAY), issued=rfc3339(NOW - 2 * DAY), **rollback)
    # Expired, issued in the future and after its expiry.
    backwards = dict(expires=rfc3339(NOW - DAY), issued=rfc3339(NOW + 3 * DAY), **rollback)
    unversioned = dict(version="19.1.3", **backwards)
    foreign = dict(product="OTHERPRODUCT", **unversioned)
    return [
        ("order: too large before malformed", b"[" * (MAX_FEED + 1), "too large", None),
        ("order: a malformed envelope before signature",
         envelope(manifest(**foreign), signers=(STRANGER,), payload_type="application/json"), "malformed", None),
        ("order: signature before a malformed manifest",
         envelope(manifest(critical="yes", **foreign), signers=(STRANGER,)), "signature", None),
        ("order: a malformed manifest before product", envelope(manifest(critical="yes", **foreign)), "malformed",
         None),
        ("order: product before version", envelope(manifest(**foreign)), "product or platform", None),
        ("order: version before validity", envelope(manifest(**unversioned)), "version of build", None),
        ("order: validity before expired and issued", envelope(manifest(**backwards)), "validity period", None),
        ("order: expired before rollback", envelope(manifest(**stale)), "expired", None),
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
    table = [case + (None,) for case in single_cases() + order_cases()] + small_order_cases()
    for index, (name, feed, expect, fields, keys) in enumerate(table):
        file_name = "feed-%03d.json" % index
        (folder / file_name).write_bytes(feed)
        case = {"name": name, "feed": file_name, "highest": HIGHEST, "expect": expect}
        if fields is not None:
            case["manifest"] = fields
        if keys is not None:
            case["keys"] = keys
        cases.append(case)
    for index, (name, feed, expect, fields) in enumerate(tool_cases()):
        file_name = "tool-%03d.json" % index
        (folder / file_name).write_bytes(feed)
        cases.append({"name": name, "feed": file_name, "highest": None, "expect": expect})
    # Without a feed accepted before, any sequence passes.
    (folder / "feed-none.json").write_bytes(envelope(manifest(sequence=0)))
    cases.append({"name": "accepted: sequence 0 with none accepted before", "feed": "feed-none.json",
                  "highest": None, "expect": "accepted"})
    keys = [{"keyid": keyid(k), "key": raw_public(k).hex()} for k in (TRUSTED, TRUSTED_NEXT)]
    tool = [{"name": name, "fields": fields, "expect": expect} for name, fields, expect in TOOL_CASES]
    small_order = [key.hex() for key in small_order_keys.small_order_keys()]
    (folder / "cases.json").write_text(json.dumps({"now": NOW, "keys": keys, "cases": cases, "tool": tool,
                                                   "small_order_keys": small_order}, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
