#!/usr/bin/env python3
"""Writes the bundles that vexolt_hostile_benchmark measures into a folder, with the list it reads:

    write_hostile_bundles.py FOLDER

FOLDER/bundles.txt holds one line per bundle, "name password" (the file is FOLDER/name.pfx; a password
"repeat:N" is N letters p, "hex:..." its UTF-8 bytes in hexadecimal), the reference first: a bundle as exporters write it (SHA-256 PBMAC1,
certificate and key in PBES2 with HMAC-SHA-256, one more encrypted safe) whose four derivations cost
995,000 units each, all of the request budget but what decoding and decrypting the bundle costs, and
which opens. Then what an attacker can write:

- budget-*: the most work that each kind of derivation gets through the budget: four derivations of
  995,000 units each by the weight table (digest_weights.cpp, read here), sound, so that the request
  runs all of them and opens. Their cost against the reference's shows how well the weights hold.
- refused-*: the derivations the tests refuse by their work, refused before any is run.
- decoding-*: hostile_bundles.py, refused before OpenSSL decodes what would cost it.
- work-*-alone, work-*-on-budget: the other kinds of work priced (hostile_bundles.budget_bundles():
  public values, compressed points, decoding passes, 3DES), alone and on top of derivations that leave
  120,000 units of the budget.
- memory-*: the largest successes (leaves of 4 MB: extensions and up to 37,000 name entries, a common
  name of 1,048,000 U+0001 characters) and a password of 16 MiB.
- priced-*: derivations under the longest password that the plugin takes (priced_input_bundles.py),
  compressed points on binary curves of both degrees, alone; and probe-*, the bundles of a probe that
  were sized to the prices before the password's blocks and the even-degree curves counted, each
  topped up with PBKDF2 to the budget as then priced: now refused.

Everything is made here with Python (hashlib, python3-cryptography) and, for keys on the binary curves,
the openssl command line on the PATH; nothing asks the plugin.
"""

import datetime
import os
import re
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from cryptography.hazmat.primitives import serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import rsa  # noqa: E402

import der  # noqa: E402
import hostile_bundles  # noqa: E402
import pkcs12_der as p12  # noqa: E402
import priced_input_bundles as priced  # noqa: E402

PASSWORD = b"benchmark"
# Each derivation leaves room for the rest of the request's work (about 5,000 units here).
UNITS_PER_DERIVATION = 995_000
WEIGHT_TABLE = os.path.join(HERE, "..", "..", "digest_weights.cpp")
# Output sizes in bytes (FIPS 180-4, FIPS 202, RFC 1321) and the table's names of the digests used here.
SIZE = {"md5": 16, "sha1": 20, "sha256": 32, "sha3_224": 28, "sha512": 64, "blake2b": 64}
TABLE_NAME = {"md5": "md5", "sha1": "sha1", "sha256": "sha256", "sha3_224": "sha3_224", "blake2b": "blake2b512"}


def weights():
    """{digest: (HMAC iteration, hash iteration)} in thousandths of a unit, from the weight table (whose
    third weight, a block of the PKCS#12 derivation's password, these bundles barely use)."""
    table = {}
    for name, hmac_weight, hash_weight in re.findall(r"\{NID_(\w+), (\d+), (\d+), \d+\}", open(WEIGHT_TABLE).read()):
        table[name] = (int(hmac_weight), int(hash_weight))
    return {digest: table[name] for digest, name in TABLE_NAME.items()}


WEIGHTS = weights()


def runs(length, digest):
    return -(-length // SIZE[digest])


def pbkdf2_count(digest, key_length):
    """The largest PBKDF2 count for |key_length| bytes with HMAC-|digest| within one derivation."""
    return UNITS_PER_DERIVATION * 1000 // (runs(key_length, digest) * WEIGHTS[digest][0])


def pkcs12_kdf_count(digest, runs_of_items):
    """The same for the PKCS#12 KDF, |runs_of_items| runs of it."""
    return UNITS_PER_DERIVATION * 1000 // (runs_of_items * WEIGHTS[digest][1])


class Parts:
    """A sound certificate and key (RSA-2048), once."""

    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    certificate = der.certificate(key, der.name((der.COMMON_NAME, der.UTF8_STRING, b"benchmark")),
                                  (der.GENERALIZED_TIME, b"20491231000000Z"))
    key_info = key.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                                 serialization.NoEncryption())


def bundle(encryption, mac):
    """Certificate in an encrypted safe, key shrouded, one more encrypted (empty) safe; each of the
    three made by |encryption()|, a new Pbes2 or Pkcs12TripleDes each time."""
    certificate = encryption()
    key = encryption()
    empty = encryption()
    safes = [
        p12.encrypted_safe(certificate.identifier, certificate.encrypt(
            p12.safe_contents(p12.certificate_bag(Parts.certificate, b"k")))),
        p12.data_safe(p12.safe_contents(p12.shrouded_key_bag(key.identifier, key.encrypt(Parts.key_info), b"k"))),
        p12.encrypted_safe(empty.identifier, empty.encrypt(p12.safe_contents())),
    ]
    return p12.pfx(safes, mac)


def pbes2_bundle(prf, mac):
    count = pbkdf2_count(prf, 32)  # AES-256's key
    return bundle(lambda: p12.Pbes2(PASSWORD, count, prf=prf), mac)


def budget_bundles():
    sha256 = pbkdf2_count("sha256", 32)
    return {
        "reference-sha256": pbes2_bundle("sha256", p12.Pbmac1Mac(iterations=sha256, password=PASSWORD)),
        "budget-sha3-224-pbkdf2": pbes2_bundle("sha3_224", p12.Pbmac1Mac(
            iterations=pbkdf2_count("sha3_224", 32), prf="sha3_224", password=PASSWORD)),
        "budget-md5-pbkdf2": pbes2_bundle("md5", p12.Pbmac1Mac(
            iterations=pbkdf2_count("md5", 32), prf="md5", password=PASSWORD)),
        "budget-sha1-pbkdf2-64-byte-mac-key": pbes2_bundle("sha1", p12.Pbmac1Mac(
            iterations=pbkdf2_count("sha1", 64), prf="sha1", hmac_digest="sha512", key_length=64,
            password=PASSWORD)),
        # 3DES: a 24-byte key and an 8-byte IV from SHA-1, 3 runs; the MAC key from SHA-1, 1 run.
        "budget-pkcs12-kdf-3des": bundle(
            lambda: p12.Pkcs12TripleDes(PASSWORD, pkcs12_kdf_count("sha1", 3)),
            p12.Mac(iterations=pkcs12_kdf_count("sha1", 1), digest="sha1", password=PASSWORD)),
        "budget-blake2b512-mac": pbes2_bundle("sha256", p12.Mac(
            iterations=pkcs12_kdf_count("blake2b", 1), digest="blake2b", password=PASSWORD)),
    }


def refused_bundles():
    def placeholder(encryption):
        return p12.pfx([p12.encrypted_safe(encryption.identifier, os.urandom(2048))], None)

    return {
        "refused-sha3-224-pbkdf2-1000000": placeholder(p12.Pbes2(PASSWORD, 1_000_000, prf="sha3_224", real=False)),
        "refused-sha1-pbmac1-64-byte-key-1000000": p12.pfx(
            [p12.data_safe(p12.safe_contents())],
            p12.Pbmac1Mac(iterations=1_000_000, prf="sha1", hmac_digest="sha512", key_length=64, compute=False)),
        "refused-huge-count": placeholder(p12.Pbes2(PASSWORD, 2**31 - 1, real=False)),
    }


def large_leaf(subject_entries, issuer_entries, extensions, extension_bytes):
    """A bundle whose leaf (with its key beside it) has as many empty name entries in its subject and
    its issuer, and |extensions| of |extension_bytes| each."""
    algorithm = der.sequence(der.oid("1.2.840.113549.1.1.11"), der.tlv(0x05, b""))
    entry = der.tlv(0x31, der.sequence(der.oid(der.COMMON_NAME), der.tlv(der.UTF8_STRING, b"")))
    extension_list = b"".join(der.sequence(der.oid("1.3.6.1.4.1.55555.4.%d" % index),
                                           der.tlv(0x04, os.urandom(extension_bytes)))
                              for index in range(extensions))
    public_key = Parts.key.public_key().public_bytes(serialization.Encoding.DER,
                                                     serialization.PublicFormat.SubjectPublicKeyInfo)
    validity = der.sequence(der.tlv(der.UTC_TIME, b"240101000000Z"), der.tlv(der.UTC_TIME, b"491231235959Z"))
    tbs = der.sequence(der.tlv(0xA0, der.integer(2)), der.integer(9), algorithm,
                       der.tlv(0x30, entry * issuer_entries), validity, der.tlv(0x30, entry * subject_entries),
                       public_key, der.tlv(0xA3, der.sequence(extension_list)))
    leaf = der.sequence(tbs, algorithm, der.tlv(0x03, b"\x00" + bytes(256)))
    safe = p12.data_safe(p12.safe_contents(p12.key_bag(Parts.key_info, b"k"), p12.certificate_bag(leaf, b"k")))
    return p12.pfx([safe], p12.Mac(password=PASSWORD))


def memory_bundles():
    """The largest successes: a leaf of 4 MB (extensions and name entries, up to the element limit)."""
    return {
        "memory-leaf-3700000-bytes-of-extension-37000-names": large_leaf(37_000, 1, 1, 3_700_000),
        "memory-leaf-18000-and-18000-names-3600000-bytes-of-extension": large_leaf(18_000, 18_000, 1, 3_600_000),
        "memory-leaf-30000-names-1000-extensions-of-3700-bytes": large_leaf(30_000, 1, 1000, 3_700),
        # One element of 4 MB: the bytes' own cost, which kBundleByte prices.
        "memory-leaf-4000000-bytes-of-extension": large_leaf(1, 1, 1, 4_000_000),
    }


def _with_leaf(password, extra_certificates=(), extra_safes=(), topped_up=0):
    """The benchmark's key and leaf, |extra_certificates| beside them, then |extra_safes|; a SHA-256 MAC,
    or with |topped_up| a PBMAC1 MAC and PBES2 safes whose derivations spend that many units."""
    contents = p12.data_safe(p12.safe_contents(
        p12.key_bag(Parts.key_info, b"k"), p12.certificate_bag(Parts.certificate, b"k"),
        *[p12.certificate_bag(extra) for extra in extra_certificates]))
    safes = [contents, *extra_safes]
    if topped_up:
        return priced.topped_up(safes, topped_up, password)
    return p12.pfx(safes, p12.Mac(password=password))


# What the probe's bundles were charged apiece before the password's blocks and the even-degree curves
# counted: an RC2 safe of one iteration about 140 units (its decoding and the cipher's pass), a minimal
# certificate on c2pnb368w1 about 800.
_PROBE_SAFE_UNITS = 140
_PROBE_CERTIFICATE_UNITS = 800


def priced_bundles():
    """{name: (bundle, password)} of the work that a price once left out."""
    longest = priced.LONGEST_PASSWORD
    public_key_info = Parts.key.public_key().public_bytes(serialization.Encoding.DER,
                                                          serialization.PublicFormat.SubjectPublicKeyInfo)
    c2pnb368w1 = priced.certificates(priced.ec_key("c2pnb368w1")[1], 999)

    def probe_budget(safes, certificates):
        return 4_000_000 - safes * _PROBE_SAFE_UNITS - certificates * _PROBE_CERTIFICATE_UNITS - 10_000

    bundles = {
        "probe-rc2-10600-safes-longest-password-and-pbkdf2": (_with_leaf(
            longest, extra_safes=priced.rc2_safes(longest, 10_600), topped_up=probe_budget(10_600, 0)), longest),
        "probe-c2pnb368w1-999-certificates-and-pbkdf2": (_with_leaf(
            PASSWORD, extra_certificates=c2pnb368w1, topped_up=probe_budget(0, 999)), PASSWORD),
        "probe-c2pnb368w1-999-certificates-8850-rc2-safes-longest-password-and-pbkdf2": (_with_leaf(
            longest, extra_certificates=c2pnb368w1, extra_safes=priced.rc2_safes(longest, 8_850),
            topped_up=probe_budget(8_850, 999)), longest),
        # As many as the budget now takes, alone, and the same safes under a short password.
        "priced-rc2-9000-safes-longest-password": (_with_leaf(longest, extra_safes=priced.rc2_safes(longest, 9_000)),
                                                   longest),
        "priced-rc2-9000-safes-short-password": (_with_leaf(PASSWORD, extra_safes=priced.rc2_safes(PASSWORD, 9_000)),
                                                 PASSWORD),
        "priced-3des-4500-safes-longest-password": (_with_leaf(
            longest, extra_safes=priced.triple_des_safes(longest, 4_500)), longest),
        # PBKDF2 takes the password's bytes as its HMAC key, hashed once per derivation; as many safes as
        # the decoded elements allow.
        "priced-pbes2-6000-safes-longest-password": (_with_leaf(
            longest, extra_safes=priced.pbes2_safes(longest, 6_000)), longest),
        "memory-leaf-common-name-1048000-u0001": (priced.long_name_leaf(Parts.key_info, public_key_info), PASSWORD),
    }
    for curve in priced.ODD_DEGREE_CURVES + ("prime256v1",):
        certificates = priced.certificates(priced.ec_key(curve)[1], 999)
        bundles["priced-%s-999-compressed-certificates" % curve] = (
            _with_leaf(PASSWORD, extra_certificates=certificates), PASSWORD)
    return bundles


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    password = PASSWORD.decode()
    cases = {name: (data, password) for name, data in {**budget_bundles(), **refused_bundles()}.items()}
    cases.update({"decoding-" + name: (data, password) for name, data in hostile_bundles.hostile_bundles().items()})
    for name, (alone, on_budget) in hostile_bundles.budget_bundles().items():
        cases["work-%s-alone" % name] = (alone, hostile_bundles.CONTROL_PASSWORD)
        cases["work-%s-on-budget" % name] = (on_budget, hostile_bundles.CONTROL_PASSWORD)
    cases.update({name: (data, password) for name, data in memory_bundles().items()})
    cases.update({name: (data, "hex:" + secret.hex() if secret == priced.LONGEST_PASSWORD else secret.decode())
                  for name, (data, secret) in priced_bundles().items()})
    cases["memory-password-16-mib"] = (cases["reference-sha256"][0], "repeat:%d" % (16 * 1024 * 1024))
    with open(os.path.join(folder, "bundles.txt"), "w") as listing:
        for name, (data, bundle_password) in cases.items():
            with open(os.path.join(folder, name + ".pfx"), "wb") as file:
                file.write(data)
            listing.write("%s %s\n" % (name, bundle_password))
    print("%d bundles in %s (%s)" % (len(cases), folder, datetime.datetime.now().isoformat(timespec="seconds")))


if __name__ == "__main__":
    main()
