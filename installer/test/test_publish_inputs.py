#!/usr/bin/python3
"""The publishing tool's inputs that only a release has: an encrypted signing key, and a real setup
whose version block the tool reads.

Usage: test_publish_inputs.py --tool publish_update.py --package DIR (with the build's shared_names.py
on PYTHONPATH)

The key is made and encrypted by the openssl command (PKCS#8, AES-256), its public half taken out by it
too; each feed's signature is checked with python3-cryptography over a pre-authentication encoding
written out here. The setup is the one `make package` built; its version is the one the build was
configured with (shared_names.py). Prints one line per case and "N passed, M failed".
"""

import argparse
import base64
import json
import pathlib
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives import serialization

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "../../test/support/python"))
from case_runner import run_cases  # noqa: E402

import shared_names

URL = "https://updates.example/windows-x64/setup.exe"


def openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, capture_output=True, timeout=60)


class Context:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.setup = next(args.package.glob("*-setup.exe"))
        self.password = work / "password.txt"
        # One line, as the README asks: the line end is not part of the password.
        self.password.write_text("senha do lançamento\n", encoding="utf-8")
        self.key = work / "update-key.pem"
        openssl("genpkey", "-algorithm", "ed25519", "-aes-256-cbc", "-pass", "file:%s" % self.password,
                "-out", str(self.key))
        public = work / "update-key.pub.pem"
        openssl("pkey", "-in", str(self.key), "-passin", "file:%s" % self.password, "-pubout", "-out", str(public))
        self.public = serialization.load_pem_public_key(public.read_bytes())

    def publish(self, *extra):
        """(exit code, standard error, the feed or None)."""
        output = self.work / "update.json"
        output.unlink(missing_ok=True)
        result = subprocess.run([sys.executable, str(self.args.tool), "--names", shared_names.__file__,
                                 "--setup", str(self.setup), "--url", URL, "--key", str(self.key), *extra,
                                 "--output", str(output)], capture_output=True, text=True, timeout=120)
        return result.returncode, result.stderr, json.loads(output.read_bytes()) if output.exists() else None

    def manifest(self, feed):
        """The payload, once its one signature verifies with the key's public half."""
        payload = base64.b64decode(feed["payload"], validate=True)
        kind = feed["payloadType"].encode()
        self.public.verify(base64.b64decode(feed["signatures"][0]["sig"]),
                           b"DSSEv1 %d %s %d %s" % (len(kind), kind, len(payload), payload))
        return json.loads(payload)


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def expect_refused(outcome, words):
    code, stderr, feed = outcome
    expect(code == 1 and feed is None and "publish_update.py: " in stderr and all(w in stderr for w in words),
           "not refused with %s: exit %d, %r" % (words, code, stderr))


def case_encrypted_key(ctx):
    code, stderr, feed = ctx.publish("--key-password-file", str(ctx.password))
    expect(code == 0 and feed is not None, "refused: %s" % stderr)
    expect(ctx.manifest(feed)["build"] == shared_names.FILE_VERSION, feed)


def case_encrypted_key_without_its_password(ctx):
    expect_refused(ctx.publish(), [str(ctx.key), "not a readable PEM private key"])
    wrong = ctx.work / "wrong.txt"
    wrong.write_text("outra senha\n")
    expect_refused(ctx.publish("--key-password-file", str(wrong)), [str(ctx.key), "not a readable PEM private key"])


def case_version_block_read(ctx):
    code, stderr, feed = ctx.publish("--key-password-file", str(ctx.password))
    manifest = ctx.manifest(feed)
    expect((manifest["version"], manifest["build"]) == (shared_names.VERSION, shared_names.FILE_VERSION), manifest)


def case_given_and_found_agree(ctx):
    password = ("--key-password-file", str(ctx.password))
    major, minor, patch, build = shared_names.FILE_VERSION.split(".")
    other_build = "%s.%s.%s.%d" % (major, minor, patch, int(build) + 1)
    other_version = "%s.%s.%d" % (major, minor, int(patch) + 1)
    expect_refused(ctx.publish(*password, "--build", other_build),
                   ["--build %s" % other_build, "version block says %s" % shared_names.FILE_VERSION])
    expect_refused(ctx.publish(*password, "--version", other_version),
                   ["--version %s" % other_version, "version block says %s" % shared_names.VERSION])
    code, stderr, feed = ctx.publish(*password, "--version", shared_names.VERSION, "--build", shared_names.FILE_VERSION)
    expect(code == 0, "the agreeing version and build refused: %s" % stderr)
    expect(ctx.manifest(feed)["build"] == shared_names.FILE_VERSION, feed)


CASES = [value for name, value in sorted(globals().items()) if name.startswith("case_")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, type=pathlib.Path)
    parser.add_argument("--package", required=True, type=pathlib.Path)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        ctx = Context(args, pathlib.Path(work))
        return run_cases(CASES, ctx)


if __name__ == "__main__":
    sys.exit(main())
