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
import test_vexolt_cli as table  # noqa: E402
from fixtures import Bundle  # noqa: E402
from test_vexolt_cli import CliTestCase  # noqa: E402

KEY_NOT_SUPPORTED = ("CERTIFICATE_ERROR", "Couldn't open the certificate: its key is not supported")
TOO_MANY_ITEMS = ("CERTIFICATE_ERROR", "Couldn't open the certificate: the file holds too many items")
PROTECTION_NOT_SUPPORTED = ("CERTIFICATE_ERROR", "Couldn't open the certificate: its protection is not supported")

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
    "ec-explicit-extra-certificates": KEY_NOT_SUPPORTED,
    "signed-data-safe": PROTECTION_NOT_SUPPORTED,
    "attribute-2000000-values": TOO_MANY_ITEMS,
    "certificate-name-300000-entries": TOO_MANY_ITEMS,
}


class Made:
    """The bundles' files, written once for the run (setUpModule)."""


def setUpModule():
    table.WORK = tempfile.mkdtemp(prefix="vexolt-decoding-")
    directory = os.path.join(table.WORK, "fixtures")
    os.mkdir(directory)
    Made.hostile = {}
    for label, data in hostile_bundles.hostile_bundles().items():
        Made.hostile[label] = os.path.join(directory, "hostile-%s.pfx" % label)
        with open(Made.hostile[label], "wb") as file:
            file.write(data)
    Made.controls = {}
    for label, (data, password) in hostile_bundles.control_bundles().items():
        path = os.path.join(directory, "control-%s.pfx" % label)
        with open(path, "wb") as file:
            file.write(data)
        Made.controls[label] = Bundle(path, password.encode(), "control " + label)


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


if __name__ == "__main__":
    table.main()
