#!/usr/bin/env python3
"""Tests of the plugin against hostile bundles: bounded work and memory, and algorithms the plugin
does not run. Driven through vexolt-cli like test_vexolt_cli.py, with its options:

    test_bundle_limits.py --openssl COMMAND [--runner PROGRAM] [--windows] [--repeat N] [--timeout S] CLI
                          [unittest options]

The bundles are built at start (pkcs12_der.py, the openssl command line, python3-cryptography). The
refusals must come before the work they refuse: a case that ran its derivations would not finish
within the run's timeout (2147483647 iterations take minutes to hours), so no case measures time.
"""

import hashlib
import os
import pickle
import sys
import tempfile
import shutil

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import serialization  # noqa: E402

import pkcs12_der as p12  # noqa: E402
import shared_fixtures  # noqa: E402
import test_vexolt_cli as table  # noqa: E402
from fixtures import Bundle, Fixtures, openssl  # noqa: E402
from test_vexolt_cli import BAD_PASSWORD, CliTestCase  # noqa: E402

TOO_LARGE = ("CERTIFICATE_ERROR", "Couldn't open the certificate: the file is too large")
TOO_MUCH_WORK = ("CERTIFICATE_ERROR", "Couldn't open the certificate: its protection asks for too many iterations")
TOO_MANY_CERTIFICATES = ("CERTIFICATE_ERROR", "Couldn't open the certificate: the file holds too many certificates")
TOO_MANY_KEYS = ("CERTIFICATE_ERROR", "Couldn't open the certificate: the file holds too many keys")
UNSUPPORTED = ("CERTIFICATE_ERROR", "Couldn't open the certificate: its protection is not supported")
KEY_NOT_SUPPORTED = ("CERTIFICATE_ERROR", "Couldn't open the certificate: its key is not supported")
PASSWORD_TOO_LONG = ("CERTIFICATE_ERROR", "Couldn't open the certificate: the password is too long")

HUGE = 2147483647
PASSWORD = b"secret"
KEY_ID = b"limits"


class Made:
    """The bundles, made once for the run (setUpModule)."""


def make_keys():
    """The keys and their certificates, as texts: the same for every tree."""
    directory = tempfile.mkdtemp(prefix="vexolt-limits-keys-")
    try:
        make = Fixtures(directory)
        certificates = [open(make.self_signed(key, subject), "rb").read()
                        for key, subject in ((make.rsa_key, "/CN=limits.example"), (make.ec_key, "/CN=other.example"))]
        return make.key_texts(), certificates
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def setUpModule():
    table.WORK = tempfile.mkdtemp(prefix="vexolt-limits-")
    directory = os.path.join(table.WORK, "fixtures")
    os.mkdir(directory)
    # Made once for the three trees (shared_fixtures.py), as the exports made of them (shared_export).
    keys, (certificate, other) = shared_fixtures.shared("limits-keys", make_keys)
    make = Fixtures(directory, keys)
    m = Made
    m.make = make
    m.directory = directory
    m.keys_digest = hashlib.sha256(pickle.dumps((keys, certificate, other))).digest()
    m.certificate_pem = os.path.join(directory, "limits.pem")
    with open(m.certificate_pem, "wb") as file:
        file.write(certificate)
    m.certificate = certificate
    m.certificate_der = x509.load_pem_x509_certificate(m.certificate).public_bytes(serialization.Encoding.DER)
    m.other_der = x509.load_pem_x509_certificate(other).public_bytes(serialization.Encoding.DER)
    m.key_info = Fixtures.load_key(make.rsa_key).private_bytes(
        serialization.Encoding.DER, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()
    )
    m.count = 0


def tearDownModule():
    shutil.rmtree(table.WORK, ignore_errors=True)


def write(data, stem="crafted"):
    Made.count += 1
    path = os.path.join(Made.directory, "%03d-%s.pfx" % (Made.count, stem))
    with open(path, "wb") as file:
        file.write(data)
    return path


def bundle(password=PASSWORD, certificate_safe=None, key=None, mac="compute", extra_safes=(), mac_password=None):
    """A bundle in the layout exporters write: the certificate in a PBES2-encrypted safe, the key in a
    shrouded key bag in a plain safe, a SHA-256 MAC; each part replaceable. |password| None is "no
    password"."""
    m = Made
    if certificate_safe is None:
        encryption = p12.Pbes2(password, 2048)
        certificate_safe = p12.encrypted_safe(
            encryption.identifier,
            encryption.encrypt(p12.safe_contents(p12.certificate_bag(m.certificate_der, KEY_ID))),
        )
    if key is None:
        encryption = p12.Pbes2(password, 2048)
        key = p12.shrouded_key_bag(encryption.identifier, encryption.encrypt(m.key_info), KEY_ID)
    if mac == "compute":
        mac = p12.Mac(password=password if mac_password is None else mac_password)
    safes = [certificate_safe, p12.data_safe(p12.safe_contents(key)), *extra_safes]
    return p12.pfx(safes, mac)


def shared_export(label, make, password=None, read_options=()):
    """(bundle, openssl's reading of it) for the case |label|: make() writes the bundle from Made's key
    and certificate and this file's constants, and returns its path; openssl reads it with |password|
    (Bundle.expected_fields), none when None. Made once for the three trees (shared_fixtures.py): the
    costliest of these derive keys millions of times, and so does openssl reading them."""

    def made():
        path = make()
        fields = None
        if password is not None:
            fields = Bundle(path, password, "limits.example", read_options=read_options).expected_fields()
        return open(path, "rb").read(), fields

    return shared_fixtures.shared("limits-" + label, made, key=Made.keys_digest)


class LimitsTestCase(CliTestCase):
    def assert_refused(self, path, password, reply):
        directory = self.fresh_directory()
        self.assert_error(self.get_certificate(path, password, cwd=directory), reply)
        with open(path, "rb") as file:
            self.assert_scratch(directory, file.read())

    def assert_opens(self, path, password, subject="limits.example"):
        directory = self.fresh_directory()
        status, printed = self.get_certificate(path, password, cwd=directory)
        self.assertEqual(status, 0, printed)
        self.assertEqual(printed["result"]["subject"], subject)
        self.assert_no_scratch(directory)
        return printed["result"]


class CraftedBundlesTest(LimitsTestCase):
    def test_control_bundles_open(self):
        """The crafted layout itself opens, so that each refusal below is the change it makes."""
        cases = [
            ("password", bundle(), PASSWORD),
            ("empty password: the MAC's second attempt", bundle(password=None, mac_password=b""), b""),
            ("no password", bundle(password=None), b""),
            ("no MAC", bundle(mac=None), PASSWORD),
        ]
        for label, data, password in cases:
            with self.subTest(label):
                path = write(data, "control")
                # openssl's own reading of the bundle is the oracle (its MAC check included).
                self.assertEqual(self.assert_opens(path, password),
                                 Bundle(path, password, "limits.example").expected_fields())


class IterationLimitTest(LimitsTestCase):
    def test_huge_counts_are_refused_before_the_work(self):
        m = Made
        huge_safe_encryption = p12.Pbes2(PASSWORD, HUGE, real=False)
        huge_safe = p12.encrypted_safe(huge_safe_encryption.identifier, huge_safe_encryption.encrypt(b"x" * 700))
        huge_key_encryption = p12.Pbes2(PASSWORD, HUGE, real=False)
        huge_key = p12.shrouded_key_bag(huge_key_encryption.identifier, huge_key_encryption.encrypt(m.key_info))
        # The key bag inside an encrypted safe that opens: its count shows only after decrypting.
        outer = p12.Pbes2(PASSWORD, 2048)
        hidden_key_safe = p12.encrypted_safe(
            outer.identifier,
            outer.encrypt(p12.safe_contents(huge_key, p12.certificate_bag(m.certificate_der))),
        )
        mac_huge = p12.Mac(iterations=HUGE, compute=False)
        cases = [
            ("MAC, right password", bundle(mac=mac_huge), PASSWORD),
            ("MAC, wrong password", bundle(mac=mac_huge), b"wrong"),
            ("MAC, empty password", bundle(password=None, mac=mac_huge), b""),
            # PBKDF2-HMAC-SHA-256 for a 32-byte key is the unit itself: 1,000,001 iterations are one
            # unit past the limit, whatever the other digests weigh.
            ("MAC one unit past the limit",
             bundle(mac=p12.Pbmac1Mac(iterations=1_000_001, hmac_digest="sha256", compute=False)), PASSWORD),
            ("encrypted certificate safe", bundle(certificate_safe=huge_safe), PASSWORD),
            ("encrypted certificate safe, no MAC, empty password",
             bundle(password=None, certificate_safe=huge_safe, mac=None), b""),
            ("shrouded key bag", bundle(key=huge_key), PASSWORD),
            ("shrouded key bag inside an encrypted safe",
             p12.pfx([hidden_key_safe], p12.Mac(password=PASSWORD)), PASSWORD),
        ]
        for label, data, password in cases:
            with self.subTest(label):
                self.assert_refused(write(data, "huge"), password, TOO_MUCH_WORK)

    def test_many_safes_without_a_mac_are_refused_before_the_first(self):
        # 199 safes that open with "no password" at 100,000 iterations each, and the certificate's.
        encryption = p12.Pbes2(None, 100_000)
        empty_safe = p12.encrypted_safe(encryption.identifier, encryption.encrypt(p12.safe_contents()))
        data = bundle(password=None, mac=None, extra_safes=[empty_safe] * 199)
        self.assert_refused(write(data, "many-safes"), b"", TOO_MUCH_WORK)
        # With 38 of them (3,804,096 iterations with the certificate's and the key's) it opens.
        few = bundle(password=None, mac=None, extra_safes=[empty_safe] * 38)
        self.assert_opens(write(few, "fewer-safes"), b"")

    def test_600000_iterations_in_every_derivation_open(self):
        make = Made.make
        system, under_test = "openssl", table.Config.openssl
        cases = [
            # label, password, export options, openssl that writes it, options that read it back
            ("AES-256, PBKDF2 and MAC at 600,000", PASSWORD, (), system, ()),
            ("the same with the empty password: the MAC twice", b"", (), system, ()),
            ("RC2-40 certificates, 3DES key", PASSWORD, ("-legacy",), system, ()),
            # The system's older openssl reads it back without checking the PBMAC1 MAC.
            ("PBMAC1", PASSWORD, ("-pbmac1_pbkdf2",), under_test, ("-nomacver",)),
        ]
        for label, password, options, command, read_options in cases:
            with self.subTest(label):
                data, expected = shared_export(
                    "600000 " + label,
                    lambda: make.export(Made.certificate_pem, make.rsa_key, password, "-iter", "600000", *options,
                                        command=command), password, read_options)
                fields = self.assert_opens(write(data, "600000"), password)
                self.assertEqual(fields, expected)


class WorkPriceTest(LimitsTestCase):
    """A derivation costs iterations x runs x its digest's weight, in units of one PBKDF2-HMAC-SHA-256
    iteration: PBKDF2 runs once per digest output of the key it derives, the PKCS#12 KDF once per digest
    output of each item (key, IV, MAC key). The runs below come from the DER each case writes and the
    published output sizes (SHA-1 20 bytes, SHA3-224 28, SHA-256 32, SHA-512 64); every refused case
    here asks for at most 1,000,000 iterations, which an iteration count alone would let through."""

    def test_refused_by_their_work(self):
        m = Made
        # AES-256's 32-byte key from SHA3-224 (28 bytes): 2 runs, of a digest that costs several
        # SHA-256s (a Keccak permutation against a compression) per iteration.
        sha3 = p12.Pbes2(PASSWORD, 1_000_000, prf="sha3_224", real=False)
        sha3_safe = p12.encrypted_safe(sha3.identifier, sha3.encrypt(p12.safe_contents(p12.certificate_bag(
            m.certificate_der))))
        make = m.make
        # The PKCS#12 3DES scheme derives a 24-byte key and an 8-byte IV with SHA-1: 2 + 1 runs, at
        # 1,000,000 iterations over 1,000,000 units as long as one SHA-1 iteration of that loop weighs
        # more than a third of a unit (the weight table has it at about 0.4); its control below, RC4-128
        # (a 16-byte key, no IV: one run), opens at the same count.
        triple_des, _ = shared_export("3des", lambda: make.export(
            m.certificate_pem, make.rsa_key, PASSWORD, "-legacy", "-keypbe", "PBE-SHA1-3DES", "-certpbe", "NONE",
            "-iter", "1000000", "-nomaciter", stem="3des", command=table.Config.openssl))
        cases = [
            ("SHA3-224 PBKDF2 at 1,000,000 iterations", bundle(certificate_safe=sha3_safe), PASSWORD),
            # A 64-byte PBMAC1 key from SHA-1: 4 runs of PBKDF2-HMAC-SHA-1.
            ("PBMAC1, 64-byte key from SHA-1 at 1,000,000",
             bundle(mac=p12.Pbmac1Mac(iterations=1_000_000, prf="sha1", hmac_digest="sha512", key_length=64,
                                      compute=False)), PASSWORD),
            # The same from SHA-256: exactly 2 runs of the unit, 1,200,000 units; 32 bytes open below.
            ("PBMAC1, 64-byte key from SHA-256 at 600,000",
             bundle(mac=p12.Pbmac1Mac(iterations=600_000, prf="sha256", hmac_digest="sha512", key_length=64,
                                      compute=False)), PASSWORD),
            ("PKCS#12 3DES key at 1,000,000", triple_des, PASSWORD),
        ]
        for label, data, password in cases:
            with self.subTest(label):
                self.assert_refused(write(data, "work"), password, TOO_MUCH_WORK)

    def test_controls_open(self):
        m = Made
        make = m.make
        cases = [
            ("RC4-128 key at 1,000,000: one run", lambda: make.export(
                m.certificate_pem, make.rsa_key, PASSWORD, "-legacy", "-keypbe", "PBE-SHA1-RC4-128", "-certpbe", "NONE",
                "-iter", "1000000", "-nomaciter", stem="rc4", command=table.Config.openssl), ()),
            ("PBMAC1, 32-byte key from SHA-256 at 600,000: one run", lambda: write(bundle(mac=p12.Pbmac1Mac(
                iterations=600_000, prf="sha256", hmac_digest="sha512", key_length=32, password=PASSWORD)),
                "pbmac1-32"), ("-nomacver",)),
        ]
        for label, make_bundle, read_options in cases:
            with self.subTest(label):
                data, expected = shared_export("control " + label, make_bundle, PASSWORD, read_options)
                self.assertEqual(self.assert_opens(write(data, "control"), PASSWORD), expected)

    def test_every_digest_with_a_weight_opens(self):
        """MAC digests that some exporters write besides SHA-1 and SHA-256: BLAKE2b-512, BLAKE2s-256,
        SHA-512/256. The wrong password shows that the MAC was checked."""
        make = Made.make
        digests = [("blake2b512", "1.3.6.1.4.1.1722.12.2.1.16"), ("blake2s256", "1.3.6.1.4.1.1722.12.2.2.8"),
                   ("sha512-256", "2.16.840.1.101.3.4.2.6")]
        for digest, identifier in digests:
            with self.subTest(digest):
                path = make.export(Made.certificate_pem, make.rsa_key, PASSWORD, "-macalg", digest, stem=digest,
                                   command=table.Config.openssl)
                # The MAC's digest identifier, in the MacData at the end of the bundle.
                self.assertIn(p12.oid(identifier), open(path, "rb").read()[-200:])
                self.assertEqual(self.assert_opens(path, PASSWORD),
                                 Bundle(path, PASSWORD, "limits.example").expected_fields())
                self.assert_refused(path, b"wrong", BAD_PASSWORD)


class AlgorithmTest(LimitsTestCase):
    def test_unsupported_protection_with_the_right_password(self):
        m = Made
        scrypt = p12.encrypted_safe(p12.scrypt_algorithm(os.urandom(16), os.urandom(16)), os.urandom(512))
        gost_prf = p12.encrypted_safe(
            p12.pbes2_algorithm(os.urandom(16), 2048, os.urandom(16), prf_identifier=p12.HMAC_GOST_2012_512),
            os.urandom(512),
        )
        # A cipher identifier that OpenSSL does not know, in a safe that is otherwise sound.
        unknown_cipher_encryption = p12.Pbes2(PASSWORD, 2048)
        unknown_cipher = p12.encrypted_safe(
            p12.pbes2_algorithm(unknown_cipher_encryption.salt, 2048, unknown_cipher_encryption.iv,
                                cipher=p12.UNKNOWN_CIPHER),
            unknown_cipher_encryption.encrypt(p12.safe_contents(p12.certificate_bag(m.certificate_der))),
        )
        unknown_key_type = bytearray(m.key_info)
        rsa_encryption = bytes.fromhex("06092a864886f70d010101")
        at = unknown_key_type.index(rsa_encryption)
        unknown_key_type[at + len(rsa_encryption) - 1] = 0x7F  # 1.2.840.113549.1.1.127
        cases = [
            ("Whirlpool MAC", bundle(mac=p12.Mac(digest="sha512", identifier=p12.WHIRLPOOL, compute=False))),
            ("scrypt certificate safe", bundle(certificate_safe=scrypt)),
            ("scrypt key", bundle(key=p12.shrouded_key_bag(p12.scrypt_algorithm(os.urandom(16), os.urandom(16)),
                                                         os.urandom(1300)))),
            ("GOST PRF", bundle(certificate_safe=gost_prf)),
            ("unknown cipher identifier", bundle(certificate_safe=unknown_cipher)),
        ]
        for label, data in cases:
            with self.subTest(label):
                path = write(data, "unsupported")
                self.assert_refused(path, PASSWORD, UNSUPPORTED)
        # A key type that no decoder names is the key's fault, not the protection's.
        self.assert_refused(write(bundle(key=p12.key_bag(bytes(unknown_key_type))), "unsupported"), PASSWORD,
                            KEY_NOT_SUPPORTED)

    def test_wrong_password_or_damage_still_says_invalid_password(self):
        m = Made
        unknown_cipher_encryption = p12.Pbes2(PASSWORD, 2048)
        unknown_cipher = p12.encrypted_safe(
            p12.pbes2_algorithm(unknown_cipher_encryption.salt, 2048, unknown_cipher_encryption.iv,
                                cipher=p12.UNKNOWN_CIPHER),
            unknown_cipher_encryption.encrypt(p12.safe_contents(p12.certificate_bag(m.certificate_der))),
        )
        # A key of a known type whose content does not decode: the RSAPrivateKey inside the
        # PrivateKeyInfo's octet string is tagged as a SET.
        damaged_key = bytearray(m.key_info)
        inner = damaged_key.index(b"\x04\x82") + 4
        self.assertEqual(damaged_key[inner], 0x30)
        damaged_key[inner] = 0x31
        # An encrypted safe that decrypts to something that is not a list of bags.
        garbage_encryption = p12.Pbes2(PASSWORD, 2048)
        garbage_safe = p12.encrypted_safe(garbage_encryption.identifier, garbage_encryption.encrypt(os.urandom(300)))
        cases = [
            ("unknown cipher behind a MAC that the password fails", bundle(certificate_safe=unknown_cipher), b"wrong"),
            ("wrong password without a MAC", bundle(mac=None), b"wrong"),
            ("key content damaged", bundle(key=p12.key_bag(bytes(damaged_key)), mac=None), PASSWORD),
            ("safe content damaged", bundle(certificate_safe=garbage_safe, mac=None), PASSWORD),
        ]
        for label, data, password in cases:
            with self.subTest(label):
                self.assert_refused(write(data, "bad"), password, BAD_PASSWORD)


class SizeAndCountTest(LimitsTestCase):
    def sized(self, size):
        """A bundle that opens, padded with a secret bag to exactly |size| bytes."""
        padding = size
        for _ in range(10):
            data = bundle(extra_safes=[p12.data_safe(p12.safe_contents(p12.secret_bag(b"\0" * padding)))])
            if len(data) == size:
                return data
            padding += size - len(data)
        raise RuntimeError("no bundle of %d bytes" % size)

    def test_size(self):
        directory = self.fresh_directory()
        large = write(self.sized(5 * 1024 * 1024), "5MiB")
        self.assert_error(self.get_certificate(large, PASSWORD, cwd=directory), TOO_LARGE)
        self.assert_no_scratch(directory)
        self.assert_opens(write(self.sized(4 * 1024 * 1024), "4MiB"), PASSWORD)
        self.assert_error(self.get_certificate(write(self.sized(4 * 1024 * 1024 + 1)), PASSWORD), TOO_LARGE)

    def test_counts(self):
        m = Made
        certificates = [p12.certificate_bag(m.certificate_der)] + [p12.certificate_bag(m.other_der)] * 999
        key = p12.key_bag(m.key_info)
        plain = p12.data_safe(p12.safe_contents(*certificates, key))
        one_more_certificate = p12.data_safe(p12.safe_contents(*certificates, p12.certificate_bag(m.other_der), key))
        thousand_keys = p12.data_safe(p12.safe_contents(p12.certificate_bag(m.certificate_der), *[key] * 1000))
        one_more_key = p12.data_safe(p12.safe_contents(p12.certificate_bag(m.certificate_der), *[key] * 1001))
        fields = self.assert_opens(write(p12.pfx([plain], p12.Mac(password=PASSWORD))), PASSWORD)
        self.assertEqual(fields["chainCertBase64"].count("-----BEGIN CERTIFICATE-----"), 1000)
        self.assert_refused(write(p12.pfx([one_more_certificate], p12.Mac(password=PASSWORD))), PASSWORD,
                            TOO_MANY_CERTIFICATES)
        self.assert_opens(write(p12.pfx([thousand_keys], p12.Mac(password=PASSWORD))), PASSWORD)
        self.assert_refused(write(p12.pfx([one_more_key], p12.Mac(password=PASSWORD))), PASSWORD, TOO_MANY_KEYS)


class PasswordLengthTest(LimitsTestCase):
    """A password is input like the bundle: up to 1,024 characters (not bytes) it opens the bundle; a
    longer one is refused before anything is done, the scratch file included."""

    def test_password_length(self):
        longest = "\u00e7".encode() * 1024  # 1,024 characters in 2,048 bytes
        self.assert_opens(write(bundle(password=longest), "password-1024"), longest)
        for label, password in (("1,025 characters", b"p" * 1025),
                                ("1,025 characters in UTF-8", "\u00e7".encode() * 1025),
                                ("16 MiB", b"p" * (16 * 1024 * 1024))):
            with self.subTest(label):
                directory = self.fresh_directory()
                path = write(bundle(), "long-password")
                self.assert_error(self.get_certificate(path, password, cwd=directory), PASSWORD_TOO_LONG)
                self.assert_no_scratch(directory)


class Pbmac1Test(LimitsTestCase):
    """PBMAC1: the work is PBKDF2's count inside the identifier, not MacData's count."""

    def test_pbmac1(self):
        opens = None
        cases = [
            ("right password", p12.Pbmac1Mac(password=PASSWORD), PASSWORD, opens),
            ("wrong password", p12.Pbmac1Mac(password=PASSWORD), b"wrong", BAD_PASSWORD),
            ("MacData's count is not the work", p12.Pbmac1Mac(password=PASSWORD, mac_data_iterations=HUGE),
             PASSWORD, opens),
            ("huge PBKDF2 count", p12.Pbmac1Mac(iterations=HUGE, compute=False), PASSWORD, TOO_MUCH_WORK),
            ("huge PBKDF2 count, wrong password", p12.Pbmac1Mac(iterations=HUGE, compute=False), b"wrong",
             TOO_MUCH_WORK),
            ("GOST PRF", p12.Pbmac1Mac(prf_identifier=p12.HMAC_GOST_2012_512, compute=False), PASSWORD, UNSUPPORTED),
            ("GOST HMAC", p12.Pbmac1Mac(hmac_identifier=p12.HMAC_GOST_2012_512, compute=False), PASSWORD,
             UNSUPPORTED),
        ]
        for label, mac, password, reply in cases:
            with self.subTest(label):
                path = write(bundle(mac=mac), "pbmac1")
                if reply is opens:
                    expected = Bundle(path, password, "limits.example", read_options=["-nomacver"])
                    self.assertEqual(self.assert_opens(path, password), expected.expected_fields())
                else:
                    self.assert_refused(path, password, reply)


if __name__ == "__main__":
    table.main()
