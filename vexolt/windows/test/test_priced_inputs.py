#!/usr/bin/env python3
"""Tests of the plugin against bundles whose work lies in what a price must not leave out
(priced_input_bundles.py): the password's length in every PKCS#12 key derivation, and compressed
points on binary curves of even degree; and the memory of the largest reply. Driven through
vexolt-cli like test_vexolt_cli.py, with its options:

    test_priced_inputs.py --openssl COMMAND [--runner PROGRAM] [--windows] [--repeat N] [--timeout S] CLI
                          [unittest options]

Each kind comes alone and on top of derivations that spend all but BUDGET_LEFT units of the request's
budget, beside controls that open. No case measures time; the memory case (natively only) compares
the program's peak resident set with its peak for a small bundle, against a bound in bytes.
"""

import hashlib
import os
import pickle
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import serialization  # noqa: E402

import pkcs12_der as p12  # noqa: E402
import priced_input_bundles as priced  # noqa: E402
import shared_fixtures  # noqa: E402
import test_vexolt_cli as table  # noqa: E402
from fixtures import Bundle, Fixtures, openssl  # noqa: E402
from test_vexolt_cli import CliTestCase, cli_path  # noqa: E402

TOO_MUCH_WORK = ("CERTIFICATE_ERROR", "Couldn't open the certificate: its protection asks for too many iterations")
KEY_NOT_SUPPORTED = ("CERTIFICATE_ERROR", "Couldn't open the certificate: its key is not supported")

LONGEST = priced.LONGEST_PASSWORD
SHORT = b"secret"
KEY_ID = b"priced"
# Four PBKDF2-HMAC-SHA-256 derivations of 970,000 iterations (one unit each) leave this much of the
# request's 4,000,000 units for the rest of the bundle.
BUDGET = 3_880_000
BUDGET_LEFT = 4_000_000 - BUDGET
# RC2 safes on top of the budget. Priced by their count alone, each costs about 140 units (its
# decoding, the cipher's pass, one iteration): 500 of them, 70,000 units, fit in BUDGET_LEFT. The
# longest password adds two runs of 66 blocks (65 of the password, one of the salt) of about 2 units
# each: 500 then cost about 200,000 units. A 6-letter password is 1 block.
SAFES_ON_BUDGET = 500
# Alone: 5,000 such safes under the longest password cost about 2,000,000 units.
SAFES_ALONE = 5_000
# Certificates on c2pnb368w1 cost about 800 units each when priced as those of any binary curve: 999 of
# them beside derivations of 3,000,000 units fit in the budget that way.
CURVE_BUDGET = 3_000_000
# The whole of it together, as the probe wrote it: 8,850 RC2 safes (about 1,240,000 units by their
# count alone, about 3,600,000 with the longest password's blocks), 999 such certificates and
# derivations of 1,900,000 units.
COMBINED_SAFES = 8_850
COMBINED_BUDGET = 1_900_000
# A megabyte of memory for the bound, and the bound of a request's peak above a small one's.
MIB = 1024 * 1024
FIXED_MEMORY = 64 * MIB
INPUT_COPIES = 4


# Runs a program and prints its peak resident set in bytes on standard error. A child's peak counts the
# memory of the process it was forked from, so it is forked from this small one rather than from the
# test, which holds its bundles; the alarm, kept across exec, ends a run that does not end by itself.
PEAK_LAUNCHER = """
import os, signal, sys
child = os.fork()
if child == 0:
    signal.alarm(int(sys.argv[1]))
    os.execv(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(child, 0)
sys.stderr.write("%d\\n" % (usage.ru_maxrss * 1024))
sys.exit(os.waitstatus_to_exitcode(status))
"""


class Made:
    """Keys and certificates, made once for the run (setUpModule)."""


def make_keys():
    """The keys, the leaf and the keys on every curve, as texts: the same for every tree."""
    directory = tempfile.mkdtemp(prefix="vexolt-priced-keys-")
    try:
        make = Fixtures(directory)
        leaf = open(make.self_signed(make.rsa_key, "/CN=priced.example"), "rb").read()
        # Keys on every curve of the tests, from the openssl command of the release under test.
        curves = priced.EVEN_DEGREE_CURVES + priced.ODD_DEGREE_CURVES + ("prime256v1",)
        curve_keys = {curve: priced.ec_key(curve, table.Config.openssl) for curve in curves}
        return make.key_texts(), leaf, curve_keys
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def setUpModule():
    table.WORK = tempfile.mkdtemp(prefix="vexolt-priced-")
    directory = os.path.join(table.WORK, "fixtures")
    os.mkdir(directory)
    # Made once for the three trees (shared_fixtures.py), as the bundles made of them below.
    keys, leaf, curve_keys = shared_fixtures.shared("priced-keys", make_keys, key=table.Config.openssl.encode())
    make = Fixtures(directory, keys)
    m = Made
    m.make = make
    m.directory = directory
    m.count = 0
    m.leaf_pem = os.path.join(directory, "leaf.pem")
    with open(m.leaf_pem, "wb") as file:
        file.write(leaf)
    m.leaf = x509.load_pem_x509_certificate(open(m.leaf_pem, "rb").read()).public_bytes(serialization.Encoding.DER)
    rsa = Fixtures.load_key(make.rsa_key)
    m.key_info = rsa.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                                   serialization.NoEncryption())
    m.public_key_info = rsa.public_key().public_bytes(serialization.Encoding.DER,
                                                      serialization.PublicFormat.SubjectPublicKeyInfo)
    m.curve_keys = curve_keys
    m.keys_digest = hashlib.sha256(pickle.dumps((keys, leaf, curve_keys))).digest()


def tearDownModule():
    shutil.rmtree(table.WORK, ignore_errors=True)


def write(data, stem):
    Made.count += 1
    path = os.path.join(Made.directory, "%03d-%s.pfx" % (Made.count, stem))
    with open(path, "wb") as file:
        file.write(data)
    return path


def bundle(password, extra_certificates=(), extra_safes=(), budget=0, key_info=None, leaf=None):
    """The key and its leaf in a plain safe, then |extra_certificates| beside them and |extra_safes|; a
    SHA-256 MAC, or with |budget| a PBMAC1 MAC and PBES2 safes whose derivations spend it."""
    contents = p12.data_safe(p12.safe_contents(
        p12.key_bag(key_info or Made.key_info, KEY_ID), p12.certificate_bag(leaf or Made.leaf, KEY_ID),
        *[p12.certificate_bag(certificate) for certificate in extra_certificates]))
    safes = [contents, *extra_safes]
    if budget:
        return priced.topped_up(safes, budget, password)
    return p12.pfx(safes, p12.Mac(password=password))


def openssl_reading(path, password, subject, extra_certificates=(), read_options=()):
    """The five fields as openssl reads the bundle at |path| (Bundle.expected_fields), the extra
    certificates as openssl writes them."""
    extras = [openssl("x509", "-inform", "DER", data=certificate) for certificate in extra_certificates]
    return Bundle(path, password, subject, extra_certificates=extras, read_options=read_options).expected_fields()


def shared_bundle(label, make, reading=None):
    """(bundle, openssl's reading of it) for the case |label|: make() the bundle from Made's keys and this
    file's constants, and |reading| the arguments of openssl_reading() after the path, or None. Made once
    for the three trees (shared_fixtures.py): the costliest of these bundles derive keys millions of
    times, and so does openssl reading them."""

    def made():
        data = make()
        if reading is None:
            return data, None
        directory = tempfile.mkdtemp(prefix="vexolt-priced-reading-")
        try:
            path = os.path.join(directory, "bundle.pfx")
            with open(path, "wb") as file:
                file.write(data)
            return data, openssl_reading(path, *reading)
        finally:
            shutil.rmtree(directory, ignore_errors=True)

    return shared_fixtures.shared("priced-" + label, made, key=Made.keys_digest)


class PricedTestCase(CliTestCase):
    def assert_refused(self, path, password, reply):
        directory = self.fresh_directory()
        self.assert_error(self.get_certificate(path, password, cwd=directory), reply)
        with open(path, "rb") as file:
            self.assert_scratch(directory, file.read())

    def assert_opens_as_openssl_reads_it(self, path, password, subject, extra_certificates=(), read_options=(),
                                         fields=None):
        """|fields|: openssl_reading() of the bundle, made with it by shared_bundle()."""
        directory = self.fresh_directory()
        if fields is None:
            fields = openssl_reading(path, password, subject, extra_certificates, read_options)
        expected = Bundle(path, password, subject, expected_fields=fields)
        self.assert_fields(self.get_certificate(path, password, cwd=directory), expected)
        self.assert_no_scratch(directory)


class PasswordBlocksTest(PricedTestCase):
    """Every PKCS#12 key derivation converts the password to UTF-16 and hashes it over whole blocks, on
    each of its runs: the longest password makes each of them cost as much as 130 iterations."""

    def test_derivations_under_the_longest_password_on_a_full_budget_are_refused(self):
        cases = [
            ("RC2-128 safes", lambda: priced.rc2_safes(LONGEST, SAFES_ON_BUDGET)),
            # Three runs each: a 24-byte key and an 8-byte IV from SHA-1.
            ("3DES safes", lambda: priced.triple_des_safes(LONGEST, SAFES_ON_BUDGET // 2)),
        ]
        for label, safes in cases:
            with self.subTest(label):
                data, _ = shared_bundle("longest-on-budget " + label,
                                        lambda: bundle(LONGEST, extra_safes=safes(), budget=BUDGET))
                self.assert_refused(write(data, "longest-on-budget"), LONGEST, TOO_MUCH_WORK)

    def test_the_same_safes_under_a_short_password_open_on_a_full_budget(self):
        cases = [
            ("RC2-128 safes", lambda: priced.rc2_safes(SHORT, SAFES_ON_BUDGET)),
            ("3DES safes", lambda: priced.triple_des_safes(SHORT, SAFES_ON_BUDGET // 2)),
        ]
        for label, safes in cases:
            with self.subTest(label):
                # The system's openssl does not check a PBMAC1 MAC but reads the rest.
                reading = (SHORT, "priced.example", (), ["-nomacver"])
                data, fields = shared_bundle("short-on-budget " + label,
                                             lambda: bundle(SHORT, extra_safes=safes(), budget=BUDGET), reading)
                self.assert_opens_as_openssl_reads_it(write(data, "short-on-budget"), *reading, fields=fields)

    def test_derivations_under_the_longest_password_alone_open(self):
        cases = [
            ("RC2-128 safes", lambda: priced.rc2_safes(LONGEST, SAFES_ALONE)),
            ("3DES safes", lambda: priced.triple_des_safes(LONGEST, SAFES_ALONE // 2)),
            ("PBES2 safes", lambda: priced.pbes2_safes(LONGEST, SAFES_ALONE)),
        ]
        for label, safes in cases:
            with self.subTest(label):
                reading = (LONGEST, "priced.example")
                data, fields = shared_bundle("longest-alone " + label,
                                             lambda: bundle(LONGEST, extra_safes=safes()), reading)
                self.assert_opens_as_openssl_reads_it(write(data, "longest-alone"), *reading, fields=fields)

    def test_an_exporters_bundle_under_the_longest_password_opens(self):
        make = Made.make
        for label, options in (("RC2-40 certificates, 3DES key, SHA-1 MAC", ("-legacy",)), ("AES-256, PBKDF2", ())):
            with self.subTest(label):
                reading = (LONGEST, "priced.example")
                data, fields = shared_bundle(
                    "exporter " + label,
                    lambda: open(make.export(Made.leaf_pem, make.rsa_key, LONGEST, *options, stem="longest"),
                                 "rb").read(), reading)
                self.assert_opens_as_openssl_reads_it(write(data, "longest"), *reading, fields=fields)


class CurveTest(PricedTestCase):
    """On a binary field of even degree OpenSSL decompresses a point by random trials: keys and
    certificates on those curves are refused, wherever they are; prime fields and binary fields of odd
    degree are priced and open."""

    def certificate_on(self, curve, count=1, first_serial=2):
        return priced.certificates(Made.curve_keys[curve][1], count, first_serial)

    def leaf_on(self, curve):
        """(key, leaf) on |curve|, the leaf's common name the curve's."""
        key_info, public_key_info = Made.curve_keys[curve]
        leaf = priced.certificates(public_key_info, 1)[0]
        return key_info, leaf

    def test_even_degree_curves_are_refused(self):
        for curve in priced.EVEN_DEGREE_CURVES:
            key_info, leaf = self.leaf_on(curve)
            cases = [
                ("key and leaf", bundle(SHORT, key_info=key_info, leaf=leaf)),
                ("an extra certificate", bundle(SHORT, extra_certificates=self.certificate_on(curve))),
            ]
            for label, data in cases:
                with self.subTest(curve=curve, case=label):
                    self.assert_refused(write(data, curve), SHORT, KEY_NOT_SUPPORTED)

    def test_999_certificates_on_the_largest_even_degree_curve_are_refused_alone_and_on_a_full_budget(self):
        certificates = self.certificate_on("c2pnb368w1", 999)
        for label, budget in (("alone", 0), ("on a full budget", CURVE_BUDGET)):
            with self.subTest(label):
                data, _ = shared_bundle("c2pnb368w1-999 " + label,
                                        lambda: bundle(SHORT, extra_certificates=certificates, budget=budget))
                self.assert_refused(write(data, "c2pnb368w1-999"), SHORT, KEY_NOT_SUPPORTED)

    def test_prime_and_odd_degree_curves_open(self):
        for curve in priced.ODD_DEGREE_CURVES + ("prime256v1",):
            key_info, leaf = self.leaf_on(curve)
            cases = [
                ("key and leaf", bundle(SHORT, key_info=key_info, leaf=leaf), "2", ()),
                ("an extra certificate", None, "priced.example", self.certificate_on(curve, first_serial=3)),
            ]
            for label, data, subject, extras in cases:
                with self.subTest(curve=curve, case=label):
                    data = data or bundle(SHORT, extra_certificates=extras)
                    self.assert_opens_as_openssl_reads_it(write(data, curve), SHORT, subject, extras)

    def test_both_kinds_together_on_a_spent_budget_are_refused(self):
        """999 certificates on c2pnb368w1, RC2 safes under the longest password, the rest in PBKDF2."""
        data, _ = shared_bundle("combined", lambda: bundle(
            LONGEST, extra_certificates=self.certificate_on("c2pnb368w1", 999),
            extra_safes=priced.rc2_safes(LONGEST, COMBINED_SAFES), budget=COMBINED_BUDGET))
        self.assert_refused(write(data, "combined"), LONGEST, TOO_MUCH_WORK)


class LargestReplyMemoryTest(PricedTestCase):
    """A leaf of 4 MB whose common name is 1,048,000 U+0001 characters: 6 bytes each in JSON. The
    program's peak resident set for it, above its peak for a small bundle, stays within 64 MiB plus
    four copies of the bundle. Measured natively only: the sanitizers and Wine have memory of their
    own."""

    def peak_bytes(self, path, password):
        """(peak resident set in bytes, exit status, standard output) of one vexolt-cli run."""
        output = os.path.join(self.fresh_directory(), "reply.json")
        arguments = ["--password-file", cli_path(self.password_file(password)), cli_path(path)]
        with open(output, "wb") as stdout:
            launched = subprocess.run([sys.executable, "-S", "-c", PEAK_LAUNCHER, str(table.Config.timeout),
                                       *table.Config.command, *arguments],
                                      cwd=self.fresh_directory(), stdin=subprocess.DEVNULL, stdout=stdout,
                                      stderr=subprocess.PIPE, timeout=2 * table.Config.timeout)
        with open(output, "rb") as file:
            return int(launched.stderr.decode().split()[-1]), launched.returncode, file.read()

    def test_longest_common_name_stays_within_the_memory_bound(self):
        if table.Config.windows or table.Config.repeat > 1:
            self.skipTest("the peak is measured natively, without the sanitizers")
        import json

        data = priced.long_name_leaf(Made.key_info, Made.public_key_info)
        self.assertLessEqual(len(data), 4 * MIB)
        path = write(data, "long-name")
        small = write(bundle(SHORT), "small")
        small_peak, status, _ = self.peak_bytes(small, SHORT)
        self.assertEqual(status, 0)
        peak, status, printed = self.peak_bytes(path, SHORT)
        self.assertEqual(status, 0, printed[:200])
        reply = json.loads(printed)
        self.assertEqual(reply["result"]["subject"], "\x01" * 1_048_000)
        self.assertEqual(reply["result"], Bundle(path, SHORT, "\x01" * 1_048_000).expected_fields())
        bound = FIXED_MEMORY + INPUT_COPIES * len(data)
        print("\nvexolt-cli peak: %.1f MiB for the long name, %.1f MiB for a small bundle; %.1f MiB above it, "
              "bound %.1f MiB" % (peak / MIB, small_peak / MIB, (peak - small_peak) / MIB, bound / MIB),
              file=sys.stderr)
        self.assertLessEqual(peak - small_peak, bound)


if __name__ == "__main__":
    table.main()
