"""Bundles whose work lies where a price once looked past it, made at run time from their ASN.1
definitions (der.py, pkcs12_der.py) with hashlib, python3-cryptography and the openssl command line
(for keys on curves that python3-cryptography does not offer); nothing here asks the plugin.

    rc2_safes(password, count): |count| encrypted safes, empty, under the PKCS#12 scheme
        pbeWithSHAAnd128BitRC2-CBC at one iteration, that open with |password|. Every one derives its
        key and its IV anew, and each derivation converts the password to UTF-16 and hashes it.
    triple_des_safes(password, count): the same with pbeWithSHAAnd3-KeyTripleDES-CBC (three runs).
    pbes2_safes(password, count): the same with PBES2 at one iteration (PBKDF2 takes the password's bytes).
    ec_key(curve, openssl): (PrivateKeyInfo, SubjectPublicKeyInfo) of a new key on the named |curve|,
        its public key a compressed point in both, from the openssl command |openssl|.
    certificates(public_key_info, count, first_serial): |count| minimal certificates of that key.
    long_name_leaf(key_info, public_key_info): the largest reply: a leaf of about 4 MB whose common name
        is 1,048,000 U+0001 characters (six bytes each in JSON), with an issuer of 37,000 entries and
        an extension of 2,380,000 bytes.
    topped_up(safes, units, password): |safes| behind a PBMAC1 MAC and PBES2 safes of PBKDF2-HMAC-SHA-256
        that together spend |units| units of work (one unit per iteration).

LONGEST_PASSWORD is the longest password that the plugin takes, of the characters that need the most
UTF-16: 1,024 x U+1F600, 4,096 bytes of UTF-8 and 4,098 of UTF-16 with its terminating NUL.
"""

import functools
import os
import subprocess

from cryptography.hazmat.decrepit.ciphers.algorithms import RC2, TripleDES
from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, modes

import pkcs12_der as p12
from der import COMMON_NAME, UTC_TIME, UTF8_STRING, integer, name, oid, sequence, tlv

LONGEST_PASSWORD = "\U0001F600".encode() * 1024

PBE_SHA1_RC2_128 = "1.2.840.113549.1.12.1.5"
EC_PUBLIC_KEY = "1.2.840.10045.2.1"
SHA256_WITH_RSA = "1.2.840.113549.1.1.11"
# The curves over binary fields of even degree (X9.62), and controls of both other kinds.
EVEN_DEGREE_CURVES = ("c2pnb176v1", "c2pnb208w1", "c2pnb272w1", "c2pnb304w1", "c2pnb368w1")
ODD_DEGREE_CURVES = ("sect571r1", "c2tnb431r1")


def _encrypt(algorithm, block_bits, key, iv, plaintext):
    padder = padding.PKCS7(block_bits).padder()
    padded = padder.update(plaintext) + padder.finalize()
    encryptor = Cipher(algorithm(key), modes.CBC(iv)).encryptor()
    return encryptor.update(padded) + encryptor.finalize()


def _pkcs12_scheme_safes(scheme, cipher, key_length, block_bits, password, count):
    # One salt for all: every safe still derives its own key and IV, and the bundle stays small.
    salt = os.urandom(8)
    identifier = p12.algorithm(scheme, sequence(p12.octets(salt), integer(1)))
    key = p12.pkcs12_kdf("sha1", password, salt, 1, 1, key_length)
    iv = p12.pkcs12_kdf("sha1", password, salt, 2, 1, block_bits // 8)
    safe = p12.encrypted_safe(identifier, _encrypt(cipher, block_bits, key, iv, p12.safe_contents()))
    return [safe] * count


def rc2_safes(password, count):
    return _pkcs12_scheme_safes(PBE_SHA1_RC2_128, RC2, 16, 64, password, count)


def triple_des_safes(password, count):
    return _pkcs12_scheme_safes(p12.PBE_SHA1_3DES, TripleDES, 24, 64, password, count)


def pbes2_safes(password, count, iterations=1):
    encryption = p12.Pbes2(password, iterations)
    return [p12.encrypted_safe(encryption.identifier, encryption.encrypt(p12.safe_contents()))] * count


def ec_key(curve, openssl="openssl"):
    def run(*arguments, data=None):
        return subprocess.run([openssl, *arguments], input=data, capture_output=True, check=True).stdout

    sec1 = run("ecparam", "-name", curve, "-genkey", "-noout", "-outform", "DER")
    compressed = run("ec", "-inform", "DER", "-conv_form", "compressed", "-outform", "DER", data=sec1)
    private_key_info = run("pkcs8", "-topk8", "-nocrypt", "-inform", "DER", "-outform", "DER", data=compressed)
    public_key_info = run("ec", "-inform", "DER", "-pubout", "-conv_form", "compressed", "-outform", "DER",
                          data=compressed)
    return private_key_info, public_key_info


def _tbs(serial, issuer, subject, public_key_info, extensions=b""):
    algorithm = sequence(oid(SHA256_WITH_RSA), tlv(0x05, b""))
    validity = sequence(tlv(UTC_TIME, b"240101000000Z"), tlv(UTC_TIME, b"491231235959Z"))
    parts = [tlv(0xA0, integer(2)), integer(serial), algorithm, issuer, validity, subject, public_key_info]
    if extensions:
        parts.append(tlv(0xA3, sequence(extensions)))
    return sequence(*parts), algorithm


def certificates(public_key_info, count, first_serial=2):
    """Minimal certificates, not signed (no reader of a bundle verifies them)."""
    issuer = name((COMMON_NAME, UTF8_STRING, b"Priced Issuer"))
    made = []
    for serial in range(first_serial, first_serial + count):
        tbs, algorithm = _tbs(serial, issuer, name((COMMON_NAME, UTF8_STRING, b"%d" % serial)), public_key_info)
        made.append(sequence(tbs, algorithm, tlv(0x03, b"\x00" + bytes(64))))
    return made


def long_name_leaf(key_info, public_key_info):
    """A bundle (no MAC, nothing encrypted) of |key_info| and its leaf with the longest common name."""
    entry = tlv(0x31, sequence(oid(COMMON_NAME), tlv(UTF8_STRING, b"")))
    subject = name((COMMON_NAME, UTF8_STRING, b"\x01" * 1_048_000))
    extension = sequence(oid("1.3.6.1.4.1.55555.4.1"), p12.octets(os.urandom(2_380_000)))
    tbs, algorithm = _tbs(9, tlv(0x30, entry * 37_000), subject, public_key_info, extension)
    leaf = sequence(tbs, algorithm, tlv(0x03, b"\x00" + bytes(256)))
    return p12.pfx([p12.data_safe(p12.safe_contents(p12.key_bag(key_info, b"k"), p12.certificate_bag(leaf, b"k")))])


def topped_up(safes, units, password):
    """|safes| with a PBMAC1 MAC and PBES2 safes (AES-256, PBKDF2-HMAC-SHA-256: one unit an iteration)
    whose derivations together make |units|, none past 995,000."""
    iterations, salt, budget_safes = _budget(units, password)
    mac = p12.Pbmac1Mac(iterations=iterations, password=password, salt=salt)
    return p12.pfx(budget_safes + list(safes), mac)


@functools.lru_cache(maxsize=None)
def _budget(units, password):
    """The MAC's count and salt and the PBES2 safes of topped_up(), made once per process for each budget:
    the bundles on the same budget share them, and their keys are derived once (pkcs12_der.pbkdf2). Each
    bundle is opened by a request of its own, which derives them all."""
    derivations = max(1, -(-units // 995_000))
    counts = [units // derivations] * derivations
    budget_safes = [safe for count in counts[1:] for safe in pbes2_safes(password, 1, count)]
    return counts[0], os.urandom(16), budget_safes
