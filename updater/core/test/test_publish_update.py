#!/usr/bin/python3
"""The publishing tool (installer/publish_update.py) against the program's check and independent tools.

Usage: test_publish_update.py --tool publish_update.py --probe verify-feed --names shared_names.py

Each feed the tool writes is read by the core's VerifyFeed (through verify-feed, with the public key
read by OpenSSL) and by python3-cryptography over a pre-authentication encoding written out here; its size
and hash are compared with os.stat and sha256sum. Prints one line per case and "N passed, M failed".
"""

import argparse
import base64
import datetime
import hashlib
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "../../../test/support/python"))
from case_runner import run_cases  # noqa: E402

DAY = 86400
URL = "https://updates.example/windows-x64/TORQUENIX-19.1.2.410-setup.exe"


class Context:
    def __init__(self, args, work):
        self.tool = args.tool
        self.probe = args.probe
        self.names = args.names
        self.work = work
        self.keys = {}

    def key(self, name, kind="ed25519"):
        """PKCS#8 PEM private key file and PEM public key file of a new key called |name|."""
        if name not in self.keys:
            key = Ed25519PrivateKey.generate() if kind == "ed25519" else rsa.generate_private_key(65537, 2048)
            private = self.work / (name + ".pem")
            public = self.work / (name + ".pub.pem")
            private.write_bytes(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                                  serialization.NoEncryption()))
            public.write_bytes(key.public_key().public_bytes(serialization.Encoding.PEM,
                                                             serialization.PublicFormat.SubjectPublicKeyInfo))
            self.keys[name] = (key, private, public)
        return self.keys[name]

    def setup(self, size=100_000):
        path = self.work / ("setup-%d.exe" % size)
        if not path.exists():
            path.write_bytes(os.urandom(size))
        return path

    def publish(self, *extra, keys=("main",), env=None):
        command = [sys.executable, str(self.tool), "--names", str(self.names)]
        for name in keys:
            command += ["--key", str(self.key(name)[1])]
        command += list(extra)
        return subprocess.run(command, capture_output=True, text=True, env=env, timeout=60)

    def publish_feed(self, *extra, keys=("main",)):
        output = self.work / "update.json"
        output.unlink(missing_ok=True)
        result = self.publish(*extra, "--output", str(output), keys=keys)
        if result.returncode != 0:
            raise AssertionError("the tool failed: %s" % result.stderr)
        return output

    def verify(self, feed, public_keys, now=None, highest=None):
        """The core's verdict, as JSON."""
        keys_file = self.work / "trusted.pub.pem"
        keys_file.write_bytes(b"".join(self.key(name)[2].read_bytes() for name in public_keys))
        command = [str(self.probe), str(feed), str(keys_file), str(int(now if now is not None else time.time()))]
        if highest is not None:
            command.append(str(highest))
        result = subprocess.run(command, capture_output=True, text=True, timeout=60, check=True)
        return json.loads(result.stdout)


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def standard_feed(ctx, *extra, keys=("main",)):
    return ctx.publish_feed("--setup", str(ctx.setup()), "--url", URL, "--version", "19.1.2", "--build",
                            "19.1.2.410", *extra, keys=keys)


def case_fields_match_the_setup(ctx):
    setup = ctx.setup()
    feed = standard_feed(ctx, "--sequence", "12", "--notes-url", "https://torquenix.example/notas", "--critical")
    verdict = ctx.verify(feed, ["main"])
    expect(verdict["check"] == "accepted", verdict)
    manifest = verdict["manifest"]
    sha256sum = subprocess.run(["sha256sum", str(setup)], capture_output=True, text=True, check=True).stdout.split()[0]
    expect(manifest["setup"] == {"url": URL, "size": setup.stat().st_size, "sha256": sha256sum}, manifest)
    expect((manifest["version"], manifest["build"], manifest["sequence"]) == ("19.1.2", "19.1.2.410", 12), manifest)
    expect(manifest["critical"] is True and manifest["notesUrl"] == "https://torquenix.example/notas", manifest)
    expect((manifest["product"], manifest["platform"]) == ("TORQUENIX", "windows-x64"), manifest)
    # Issued now, expiring in 30 days.
    expect(abs(manifest["issued"] - time.time()) < 120, manifest)
    expect(manifest["expires"] - manifest["issued"] == 30 * DAY, manifest)


def case_signature_verifies_with_python_cryptography(ctx):
    feed = json.loads(standard_feed(ctx).read_bytes())
    key = ctx.key("main")[0]
    raw = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    payload = base64.b64decode(feed["payload"], validate=True)
    payload_type = feed["payloadType"].encode()
    pae = b"DSSEv1 " + str(len(payload_type)).encode() + b" " + payload_type + b" " + \
        str(len(payload)).encode() + b" " + payload
    expect(feed["payloadType"] == "application/vnd.torquenix.update+json", feed["payloadType"])
    expect(len(feed["signatures"]) == 1, feed["signatures"])
    expect(feed["signatures"][0]["keyid"] == hashlib.sha256(raw).hexdigest()[:16], feed["signatures"])
    # Raises when it does not verify.
    key.public_key().verify(base64.b64decode(feed["signatures"][0]["sig"]), pae)
    expect(json.loads(payload)["setup"]["url"] == URL, payload)


def case_another_key_is_refused(ctx):
    verdict = ctx.verify(standard_feed(ctx), ["stranger"])
    expect(verdict["check"] == "signature", verdict)


def case_key_replacement(ctx):
    # A release trusting both keys is published signed by the old one and the new one; copies that trust
    # only the old key (not yet updated) and copies that trust only the new one (after the old key was
    # retired) both accept it.
    feed = standard_feed(ctx, keys=("main", "next"))
    for trusted in (["main"], ["next"], ["main", "next"]):
        verdict = ctx.verify(feed, trusted)
        expect(verdict["check"] == "accepted", (trusted, verdict))


def case_republishing_and_rollback(ctx):
    first = ctx.verify(standard_feed(ctx, "--sequence", "40"), ["main"])["manifest"]["sequence"]
    again = standard_feed(ctx, "--sequence", "41")
    expect(ctx.verify(again, ["main"], highest=first)["check"] == "accepted", "a higher sequence")
    older = standard_feed(ctx, "--sequence", "39")
    expect(ctx.verify(older, ["main"], highest=first)["check"] == "rollback", "a lower sequence")


def rfc3339(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


# The tool refuses a feed that copies would refuse by this machine's clock: the times below lie around it.
TODAY = int(time.time()) // DAY * DAY - DAY


def case_default_sequence_grows_with_time(ctx):
    verdict = ctx.verify(standard_feed(ctx, "--issued", rfc3339(TODAY)), ["main"], now=TODAY)
    expect(verdict["check"] == "accepted", verdict)
    expect(verdict["manifest"]["sequence"] == TODAY, verdict)
    later = ctx.verify(standard_feed(ctx, "--issued", rfc3339(TODAY + 3600)), ["main"], now=TODAY + 3600)
    expect(later["manifest"]["sequence"] == TODAY + 3600, later)


def case_expiry(ctx):
    feed = standard_feed(ctx, "--issued", rfc3339(TODAY), "--expires-in-days", "2")
    expect(ctx.verify(feed, ["main"], now=TODAY + 2 * DAY - 1)["check"] == "accepted", "a second before")
    expect(ctx.verify(feed, ["main"], now=TODAY + 2 * DAY)["check"] == "expired", "at expiry")
    feed = standard_feed(ctx, "--issued", rfc3339(TODAY), "--expires", rfc3339(TODAY + 20 * DAY))
    verdict = ctx.verify(feed, ["main"], now=TODAY)
    expect(verdict["manifest"]["expires"] == TODAY + 20 * DAY, verdict)


def case_loopback_http(ctx):
    feed = ctx.publish_feed("--setup", str(ctx.setup()), "--url", "http://127.0.0.1:8123/s.exe", "--version",
                            "19.1.2", "--build", "19.1.2.410")
    expect(ctx.verify(feed, ["main"])["check"] == "accepted", "http to 127.0.0.1")


def case_refusals(ctx):
    setup = str(ctx.setup())
    big = ctx.work / "big.exe"
    with open(big, "wb") as f:
        f.truncate(512 * 1024 * 1024 + 1)  # sparse: no disk, and the tool refuses before reading it
    given = ["--version", "19.1.2", "--build", "19.1.2.410"]
    cases = [
        ("http to another host", ["--setup", setup, "--url", "http://updates.example/s.exe", *given], ("main",)),
        ("notes over http", ["--setup", setup, "--url", URL, "--notes-url", "http://x.example/", *given], ("main",)),
        ("no version block, none given", ["--setup", setup, "--url", URL], ("main",)),
        ("build of another version", ["--setup", setup, "--url", URL, "--version", "19.1.3", "--build", "19.1.2.410"],
         ("main",)),
        ("build past 16 bits", ["--setup", setup, "--url", URL, "--version", "19.1.2", "--build", "19.1.2.70000"],
         ("main",)),
        ("setup over 512 MiB", ["--setup", str(big), "--url", URL, *given], ("main",)),
        ("expires before issued", ["--setup", setup, "--url", URL, *given, "--issued", "2026-12-15T12:00:00Z",
                                   "--expires", "2026-12-14T12:00:00Z"], ("main",)),
        ("time with an offset", ["--setup", setup, "--url", URL, *given, "--issued", "2026-12-15T12:00:00+00:00"],
         ("main",)),
        ("negative sequence", ["--setup", setup, "--url", URL, *given, "--sequence", "-1"], ("main",)),
        ("an RSA key", ["--setup", setup, "--url", URL, *given], ("rsa",)),
        ("a key the build does not trust", ["--setup", setup, "--url", URL, *given, "--trusted",
                                            str(ctx.key("next")[2])], ("main",)),
    ]
    ctx.key("rsa", kind="rsa")
    failures = []
    for name, arguments, keys in cases:
        output = ctx.work / "refused.json"
        result = ctx.publish(*arguments, "--output", str(output), keys=keys)
        if result.returncode != 1 or output.exists() or "publish_update.py: " not in result.stderr:
            failures.append("%s: exit %d, %s" % (name, result.returncode, result.stderr.strip()))
    expect(not failures, "; ".join(failures))


def case_key_from_environment(ctx):
    env = dict(os.environ)
    env.pop("TORQUENIX_UPDATE_SIGNING_KEY", None)
    arguments = ["--setup", str(ctx.setup()), "--url", URL, "--version", "19.1.2", "--build", "19.1.2.410"]
    output = ctx.work / "env.json"
    result = ctx.publish(*arguments, "--output", str(output), "--skip-without-key", keys=(), env=env)
    expect(result.returncode == 0 and not output.exists(), "skipped without a key: %s" % result.stderr)
    result = ctx.publish(*arguments, "--output", str(output), keys=(), env=env)
    expect(result.returncode == 1 and not output.exists(), "refused without a key")
    env["TORQUENIX_UPDATE_SIGNING_KEY"] = str(ctx.key("next")[1])
    result = ctx.publish(*arguments, "--output", str(output), keys=(), env=env)
    expect(result.returncode == 0, result.stderr)
    expect(ctx.verify(output, ["next"])["check"] == "accepted", "signed with the key the variable names")


CASES = [value for name, value in sorted(globals().items()) if name.startswith("case_")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, type=pathlib.Path)
    parser.add_argument("--probe", required=True, type=pathlib.Path)
    parser.add_argument("--names", required=True, type=pathlib.Path)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        ctx = Context(args, pathlib.Path(work))
        return run_cases(CASES, ctx)


if __name__ == "__main__":
    sys.exit(main())
