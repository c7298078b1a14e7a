#!/usr/bin/python3
"""The publishing tool against the copies: it refuses exactly the feeds they refuse, and it never replaces
the live feed with one they would refuse or that goes back in sequence.

Usage: test_publish_against_client.py --tool publish_update.py --verifier verify-feed --names shared_names.py
                                      --cases FEEDS/cases.json

cases.json is write_test_feeds.py's: its "tool" table is the same table whose feeds, signed there with
python3-cryptography, the core's table test gives to VerifyFeed with the verdict each must get. Here the
tool is asked for each of them: it must write the feed exactly when the verdict is "accepted", and name
the check otherwise. Then --previous (the live feed) and a build's own feed signed with a real key.
Prints one line per case and "N passed, M failed".
"""

import argparse
import base64
import datetime
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "../../../test/support/python"))
from case_runner import run_cases  # noqa: E402

DAY = 86400
YEAR = 365 * DAY
URL = "https://updates.example/TORQUENIX-19.1.2.410-setup.exe"


def rfc3339(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


class Tool:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.key = work / "key.pem"
        self.key.write_bytes(Ed25519PrivateKey.generate().private_bytes(
            serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))
        self.setup = work / "setup.exe"
        self.setup.write_bytes(os.urandom(100000))

    def run(self, *extra, output, key=True, env=None):
        command = [sys.executable, str(self.args.tool), "--names", str(self.args.names), "--verifier",
                   str(self.args.verifier), "--setup", str(self.setup), "--output", str(output), *extra]
        if key:
            command += ["--key", str(self.key)]
        return subprocess.run(command, capture_output=True, text=True, timeout=60, env=env)

    def feed(self, sequence, name):
        """A live feed of |sequence|, written by the tool."""
        output = self.work / name
        result = self.run("--url", URL, "--version", "19.1.2", "--build", "19.1.2.410", "--sequence", str(sequence),
                          output=output)
        if result.returncode != 0:
            raise AssertionError("the live feed of sequence %d: %s" % (sequence, result.stderr))
        return output


def sequence_of(feed):
    return json.loads(base64.b64decode(json.loads(feed.read_bytes())["payload"]))["sequence"]


def arguments_for(fields, now):
    """The tool's arguments for one row of the table."""
    arguments = ["--url", fields.get("url", URL), "--version", fields.get("version", "19.1.2"), "--build",
                 fields.get("build", "19.1.2.410"), "--issued", rfc3339(now + fields.get("issued", -3600))]
    arguments += ["--expires", fields.get("expiresAt") or rfc3339(now + fields.get("expires", 30 * DAY))]
    if "notesUrl" in fields:
        arguments += ["--notes-url", fields["notesUrl"]]
    if "sequence" in fields:
        arguments += ["--sequence", str(fields["sequence"])]
    return arguments


def case_the_table(tool, cases):
    failures = []
    for row in cases["tool"]:
        output = tool.work / "table.json"
        output.unlink(missing_ok=True)
        result = tool.run(*arguments_for(row["fields"], int(time.time())), output=output)
        if row["expect"] == "accepted":
            ok = result.returncode == 0 and output.exists()
        else:
            ok = result.returncode == 1 and not output.exists() and \
                ("every copy would refuse this feed: %s (" % row["expect"]) in result.stderr
        if not ok:
            failures.append("%s: expected %s, exit %d: %s" % (row["name"], row["expect"], result.returncode,
                                                               result.stderr.strip()))
    if len(cases["tool"]) < 30 or sum(row["expect"] == "accepted" for row in cases["tool"]) < 3:
        failures.append("the table lost its rows")
    if failures:
        raise AssertionError("; ".join(failures))


def case_previous(tool, cases):
    now = int(time.time())
    live_sequence = now - 1000
    live = tool.feed(live_sequence, "live.json")
    live_bytes = live.read_bytes()
    given = ["--url", URL, "--version", "19.1.2", "--build", "19.1.2.410", "--previous", str(live)]
    failures = []
    # (sequence or None for the default, whether the tool writes it); each refusal leaves the live feed.
    for sequence, written in ((live_sequence, False), (live_sequence - 1, False), (0, False),
                              (live_sequence + YEAR + 1, False), (live_sequence + 1, True),
                              (live_sequence + YEAR, True), (None, True)):
        live.write_bytes(live_bytes)
        extra = [] if sequence is None else ["--sequence", str(sequence)]
        result = tool.run(*given, *extra, output=live)
        if not written:
            if result.returncode != 1 or live.read_bytes() != live_bytes:
                failures.append("sequence %s taken: exit %d" % (sequence, result.returncode))
        elif result.returncode != 0:
            failures.append("sequence %s refused: %s" % (sequence, result.stderr.strip()))
        elif sequence is not None and sequence_of(live) != sequence:
            failures.append("sequence %s written as %d" % (sequence, sequence_of(live)))
        elif sequence is None and not now <= sequence_of(live) <= int(time.time()):
            failures.append("the default sequence %d is not the issue time" % sequence_of(live))
    # A live feed numbered ahead of the clock: the default sequence (the issue time) lies below it.
    ahead = tool.feed(now + 5000, "ahead.json")
    result = tool.run("--url", URL, "--version", "19.1.2", "--build", "19.1.2.410", "--previous", str(ahead),
                      output=tool.work / "after-ahead.json")
    if result.returncode != 1 or (tool.work / "after-ahead.json").exists():
        failures.append("a default sequence below the live feed's was written: %s" % result.stderr)
    # A live feed that is no feed.
    broken = tool.work / "broken.json"
    broken.write_text("{}")
    result = tool.run(*given[:6], "--previous", str(broken), output=tool.work / "after-broken.json")
    if result.returncode != 1 or (tool.work / "after-broken.json").exists():
        failures.append("a previous feed without a sequence was taken: %s" % result.stderr)
    if failures:
        raise AssertionError("; ".join(failures))


def case_a_refused_feed_never_replaces_the_live_one(tool, cases):
    live = tool.feed(int(time.time()) - 10, "kept.json")
    before = live.read_bytes()
    result = tool.run("--url", "https://updates.example/s.exe#1", "--version", "19.1.2", "--build", "19.1.2.410",
                      output=live)
    if result.returncode != 1 or live.read_bytes() != before:
        raise AssertionError("exit %d, the live feed %s" % (result.returncode,
                                                            "kept" if live.read_bytes() == before else "replaced"))
    leftovers = [p.name for p in tool.work.iterdir() if p.name.startswith("kept.json.")]
    if leftovers:
        raise AssertionError("left behind: %s" % leftovers)


def case_a_real_key_needs_a_sequence(tool, cases):
    """What make package does with a real key (from the environment): no feed without a sequence."""
    env = dict(os.environ, TORQUENIX_UPDATE_SIGNING_KEY=str(tool.key))
    env.pop("TORQUENIX_UPDATE_SEQUENCE", None)
    given = ["--url", URL, "--version", "19.1.2", "--build", "19.1.2.410", "--skip-without-key",
             "--skip-without-sequence"]
    output = tool.work / "package.json"
    result = tool.run(*given, output=output, key=False, env=env)
    if result.returncode != 0 or output.exists():
        raise AssertionError("signed without a sequence: exit %d, %s" % (result.returncode, result.stderr))
    env["TORQUENIX_UPDATE_SEQUENCE"] = str(int(time.time()) + 7)
    result = tool.run(*given, output=output, key=False, env=env)
    if result.returncode != 0 or sequence_of(output) != int(env["TORQUENIX_UPDATE_SEQUENCE"]):
        raise AssertionError("with the sequence given: exit %d, %s" % (result.returncode, result.stderr))
    # The throwaway key of a build is no real key: its feed is numbered by the issue time.
    output.unlink()
    env.pop("TORQUENIX_UPDATE_SEQUENCE")
    result = tool.run(*given[:6], output=output, env=env)
    if result.returncode != 0 or abs(sequence_of(output) - time.time()) > 120:
        raise AssertionError("the build's own key: exit %d, %s" % (result.returncode, result.stderr))


def case_no_verifier_no_feed(tool, cases):
    output = tool.work / "unverified.json"
    command = [sys.executable, str(tool.args.tool), "--names", str(tool.args.names), "--verifier",
               str(tool.work / "missing-verify-feed"), "--setup", str(tool.setup), "--output", str(output),
               "--key", str(tool.key), "--url", URL, "--version", "19.1.2", "--build", "19.1.2.410"]
    result = subprocess.run(command, capture_output=True, text=True, timeout=60)
    if result.returncode != 1 or output.exists() or "make native" not in result.stderr:
        raise AssertionError("exit %d, %s" % (result.returncode, result.stderr))


CASES = [value for name, value in sorted(globals().items()) if name.startswith("case_")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, type=pathlib.Path)
    parser.add_argument("--verifier", required=True, type=pathlib.Path)
    parser.add_argument("--names", required=True, type=pathlib.Path)
    parser.add_argument("--cases", required=True, type=pathlib.Path)
    args = parser.parse_args()
    cases = json.loads(args.cases.read_text())
    with tempfile.TemporaryDirectory() as work:
        tool = Tool(args, pathlib.Path(work))
        return run_cases(CASES, tool, cases)


if __name__ == "__main__":
    sys.exit(main())
