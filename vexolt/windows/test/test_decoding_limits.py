#!/usr/bin/env python3
"""Tests of the plugin against bundles whose decoding alone would cost minutes or hundreds of megabytes
(hostile_bundles.py), and against honest bundles of every kind of key beside them. Driven through
vexolt-cli like test_vexolt_cli.py, with its options:

    test_decoding_limits.py --openssl COMMAND [--runner PROGRAM] [--windows] [--repeat N] [--timeout S] CLI
                            [unittest options]

No case measures time: a reader that decoded the refused parts would not answer within the run's
timeout (the costliest cases take minutes), or would answer otherwise than the table says.
"""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import hostile_bundles  # noqa: E402
import shared_fixtures  # noqa: E402
import test_vexolt_cli as table  # noqa: E402
from fixtures import Bundle  # noqa: E402
from test_vexolt_cli import CliTestCase  # noqa: E402

KEY_NOT_SUPPORTED = ("CERTIFICATE_ERROR", "Couldn't open the certificate: its key is not supported")
TOO_MANY_ITEMS = ("CERTIFICATE_ERROR", "Couldn't open the certificate: the file holds too many items")
PROTECTION_NOT_SUPPORTED = ("CERTIFICATE_ERROR", "Couldn't open the certificate: its protection is not supported")
TOO_MUCH_WORK = ("CERTIFICATE_ERROR", "Couldn't open the certificate: its protection asks for too many iterations")
OPENS = None

# Every bundle of hostile_bundles(), with the answer it gets whatever the password.
REFUSALS = {
    "dsa-p-131072-bits": KEY_NOT_SUPPORTED,
    "dsa-p-10001-bits": KEY_NOT_SUPPORTED,
    "dsa-private-value-16000000-bits": KEY_NOT_SUPPORTED,
    "dsa-private-value-longer-than-q": KEY_NOT_SUPPORTED,
    "dh-pkcs3-p-131072-bits": KEY_NOT_SUPPORTED,
    "dh-x942-p-131072-bits": KEY_NOT_SUPPORTED,
    "dh-pkcs3-private-value-16000000-bits": KEY_NOT_SUPPORTED,
    "dh-x942-private-value-16000000-bits": KEY_NOT_SUPPORTED,
    "rsa-6-primes": KEY_NOT_SUPPORTED,
    "rsa-1000-primes": KEY_NOT_SUPPORTED,
    "rsa-modulus-16385-bits": KEY_NOT_SUPPORTED,
    "rsa-exponent-longer-than-modulus": KEY_NOT_SUPPORTED,
    "ec-explicit-key": KEY_NOT_SUPPORTED,
    "ec-explicit-curve-inside-key": KEY_NOT_SUPPORTED,
    "ec-implicit-curve-key": KEY_NOT_SUPPORTED,
    "ec-explicit-leaf-certificate": KEY_NOT_SUPPORTED,
    "ec-explicit-leaf-certificate-in-ber": KEY_NOT_SUPPORTED,
    "ec-explicit-extra-certificates": KEY_NOT_SUPPORTED,
    "key-unknown-algorithm": KEY_NOT_SUPPORTED,
    "key-gost-2001": KEY_NOT_SUPPORTED,
    "key-unknown-algorithm-10000-attributes": TOO_MANY_ITEMS,
    "key-17-attributes": TOO_MANY_ITEMS,
    "key-attribute-5000-bytes": TOO_MANY_ITEMS,
    "p-224-compressed-999-certificates": KEY_NOT_SUPPORTED,
    "signed-data-safe": PROTECTION_NOT_SUPPORTED,
    "attribute-2000000-values": TOO_MANY_ITEMS,
    "certificate-name-90000-entries": TOO_MANY_ITEMS,
}


# Every bundle of budget_bundles(): its answer alone, and on top of derivations that leave
# hostile_bundles.BUDGET_LEFT units of the budget. Each priced kind of work is here: a private key's
# public value (about 82,000 units with a 256-bit private value over 10,000 bits, 3,000,000 with 9,999
# bits), compressed P-224 points (about 4,900 units each), decoding passes (100,000 elements), and
# decryption (3DES over 3.5 MB, twice for the key inside it: about 860,000 units).
BUDGET = {
    "rsa-2048": (OPENS, OPENS),
    "dh-pkcs3-p-10000-bits-private-256-bits": (OPENS, OPENS),
    "dh-pkcs3-p-10000-bits-private-9999-bits": (OPENS, KEY_NOT_SUPPORTED),
    "dsa-p-10000-bits-private-9999-bits": (OPENS, KEY_NOT_SUPPORTED),
    "p-224-compressed-30-certificates": (OPENS, KEY_NOT_SUPPORTED),
    "attribute-100000-values": (OPENS, TOO_MANY_ITEMS),
    "legacy-3des-3500000-bytes": (OPENS, TOO_MUCH_WORK),
}


class Made:
    """The bundles' files, written once for the run (setUpModule)."""


def make_bundles():
    """Every bundle's bytes, and for the controls openssl's reading of them (Bundle.expected_fields):
    {"hostile": {label: data}, "controls": {label: (data, password, fields)}, "budget": {label: (alone,
    on_budget)}}."""
    controls = {}
    directory = tempfile.mkdtemp(prefix="vexolt-decoding-made-")
    try:
        for label, (data, password) in hostile_bundles.control_bundles().items():
            path = os.path.join(directory, "control-%s.pfx" % label)
            with open(path, "wb") as file:
                file.write(data)
            fields = Bundle(path, password.encode(), "control " + label).expected_fields()
            controls[label] = (data, password, fields)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    return {"hostile": hostile_bundles.hostile_bundles(), "controls": controls,
            "budget": hostile_bundles.budget_bundles()}


def setUpModule():
    table.WORK = tempfile.mkdtemp(prefix="vexolt-decoding-")
    directory = os.path.join(table.WORK, "fixtures")
    os.mkdir(directory)
    # The same bundles for every tree: made by the first of them (shared_fixtures.py).
    made = shared_fixtures.shared("decoding-limits", make_bundles)
    Made.hostile = {}
    for label, data in made["hostile"].items():
        Made.hostile[label] = os.path.join(directory, "hostile-%s.pfx" % label)
        with open(Made.hostile[label], "wb") as file:
            file.write(data)
    Made.controls = {}
    for label, (data, password, fields) in made["controls"].items():
        path = os.path.join(directory, "control-%s.pfx" % label)
        with open(path, "wb") as file:
            file.write(data)
        Made.controls[label] = Bundle(path, password.encode(), "control " + label, expected_fields=fields)
    Made.budget = {}
    for label, bundles in made["budget"].items():
        Made.budget[label] = []
        for kind, data in zip(("alone", "on-budget"), bundles):
            path = os.path.join(directory, "budget-%s-%s.pfx" % (kind, label))
            with open(path, "wb") as file:
                file.write(data)
            Made.budget[label].append(path)


def tearDownModule():
    shutil.rmtree(table.WORK, ignore_errors=True)


class DecodingLimitsTest(CliTestCase):
    def test_table_covers_every_hostile_bundle(self):
        self.assertEqual(sorted(REFUSALS), sorted(Made.hostile))

    def test_hostile_bundles_are_refused_whatever_the_password(self):
        for label, reply in REFUSALS.items():
            for password in (b"", b"wrong"):
                with self.subTest(label, password=password):
                    directory = self.fresh_directory()
                    self.assert_error(self.get_certificate(Made.hostile[label], password, cwd=directory), reply)
                    with open(Made.hostile[label], "rb") as file:
                        self.assert_scratch(directory, file.read())

    def test_honest_bundles_of_every_kind_of_key_open(self):
        for label, bundle in Made.controls.items():
            with self.subTest(label):
                # openssl's own reading of the bundle is the oracle.
                self.assert_fields(self.get_certificate(bundle.path, bundle.password), bundle)


class WorkBudgetTest(CliTestCase):
    def test_table_covers_every_budget_bundle(self):
        self.assertEqual(sorted(BUDGET), sorted(Made.budget))

    def test_work_is_paid_for_alone_and_refused_past_the_budget(self):
        password = hostile_bundles.CONTROL_PASSWORD.encode()
        for label, replies in BUDGET.items():
            for kind, path, reply in zip(("alone", "on top of the budget"), Made.budget[label], replies):
                with self.subTest(label, kind=kind):
                    directory = self.fresh_directory()
                    outcome = self.get_certificate(path, password, cwd=directory)
                    if reply is OPENS:
                        status, printed = outcome
                        self.assertEqual(status, 0, printed)
                        self.assertEqual(printed["result"]["subject"], "budget " + label)
                        self.assert_no_scratch(directory)
                    else:
                        self.assert_error(outcome, reply)
                        with open(path, "rb") as file:
                            self.assert_scratch(directory, file.read())


if __name__ == "__main__":
    table.main()
