"""Hand-made PKCS#12 bundles (RFC 7292) for the cases no tool writes: iteration counts no exporter
would spend the time on, digests and key derivations the plugin refuses, hundreds of safes, thousands
of bags. Each part is built here from its ASN.1 definition; the parts that must hold for a bundle to
get as far as a case needs (the MAC, an encrypted safe that opens) are computed for real with hashlib
and python3-cryptography, the others are left as placeholders that no reader gets to use.
"""

import functools
import hashlib
import hmac
import os

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from der import integer, oid, sequence, tlv

DATA = "1.2.840.113549.1.7.1"
ENCRYPTED_DATA = "1.2.840.113549.1.7.6"
KEY_BAG = "1.2.840.113549.1.12.10.1.1"
SHROUDED_KEY_BAG = "1.2.840.113549.1.12.10.1.2"
CERT_BAG = "1.2.840.113549.1.12.10.1.3"
SECRET_BAG = "1.2.840.113549.1.12.10.1.5"
X509_CERTIFICATE = "1.2.840.113549.1.9.22.1"
LOCAL_KEY_ID = "1.2.840.113549.1.9.21"
PBES2 = "1.2.840.113549.1.5.13"
PBKDF2 = "1.2.840.113549.1.5.12"
PBMAC1 = "1.2.840.113549.1.5.14"
SCRYPT = "1.3.6.1.4.1.11591.4.11"
AES_256_CBC = "2.16.840.1.101.3.4.1.42"
# An arc beside AES-256's modes that names no algorithm: the same length as AES_256_CBC.
UNKNOWN_CIPHER = "2.16.840.1.101.3.4.1.99"
HMAC_WITH = {"md5": "1.2.840.113549.2.6", "sha1": "1.2.840.113549.2.7", "sha256": "1.2.840.113549.2.9",
             "sha512": "1.2.840.113549.2.11", "sha3_224": "2.16.840.1.101.3.4.2.13"}
HMAC_GOST_2012_512 = "1.2.643.7.1.1.4.2"
DIGEST = {"sha1": "1.3.14.3.2.26", "sha256": "2.16.840.1.101.3.4.2.1", "sha512": "2.16.840.1.101.3.4.2.3",
          "blake2b": "1.3.6.1.4.1.1722.12.2.1.16"}
PBE_SHA1_3DES = "1.2.840.113549.1.12.1.3"
WHIRLPOOL = "1.0.10118.3.0.55"


def octets(content):
    return tlv(0x04, content)


def explicit(number, content):
    return tlv(0xA0 + number, content)


def null():
    return tlv(0x05, b"")


def algorithm(identifier, parameters=None):
    return sequence(oid(identifier), null() if parameters is None else parameters)


# --- Key derivations --------------------------------------------------------------------------------


def bmp_password(password):
    """The PKCS#12 KDF's password: UTF-16 big-endian with a terminating NUL; "no password" (None) is
    no bytes at all."""
    if password is None:
        return b""
    return password.decode().encode("utf-16-be") + b"\x00\x00"


def pkcs12_kdf(digest, password, salt, purpose, iterations, length):
    """RFC 7292 appendix B.2; |purpose| 1 key, 2 IV, 3 MAC key."""
    hash_info = hashlib.new(digest)
    u, v = hash_info.digest_size, hash_info.block_size
    d = bytes([purpose]) * v

    def stretch(data):
        if not data:
            return b""
        count = (len(data) + v - 1) // v * v
        return (data * (count // len(data) + 1))[:count]

    i = bytearray(stretch(salt) + stretch(bmp_password(password)))
    out = b""
    while len(out) < length:
        a = d + bytes(i)
        for _ in range(iterations):
            a = hashlib.new(digest, a).digest()
        out += a
        b = int.from_bytes(stretch(a)[:v], "big")
        for start in range(0, len(i), v):
            block = (int.from_bytes(i[start:start + v], "big") + b + 1) % (1 << (8 * v))
            i[start:start + v] = block.to_bytes(v, "big")
    return out[:length]


@functools.lru_cache(maxsize=None)
def pbkdf2(prf, password, salt, iterations, length):
    """hashlib's PBKDF2, each key derived once per process: the bundles that share a salt (a budget's safes
    and MAC in several bundles) share the key."""
    return hashlib.pbkdf2_hmac(prf, password, salt, iterations, length)


def pbkdf2_params(salt, iterations, prf="sha256", prf_identifier=None):
    return sequence(octets(salt), integer(iterations), algorithm(prf_identifier or HMAC_WITH[prf]))


def pbes2_algorithm(salt, iterations, iv, prf="sha256", prf_identifier=None, cipher=AES_256_CBC):
    return algorithm(PBES2, sequence(
        algorithm(PBKDF2, pbkdf2_params(salt, iterations, prf, prf_identifier)),
        sequence(oid(cipher), octets(iv)),
    ))


def scrypt_algorithm(salt, iv, cost=1 << 20, block_size=8, parallelism=1):
    return algorithm(PBES2, sequence(
        sequence(oid(SCRYPT), sequence(octets(salt), integer(cost), integer(block_size), integer(parallelism))),
        sequence(oid(AES_256_CBC), octets(iv)),
    ))


class Pbes2:
    """PBES2 with PBKDF2 and AES-256-CBC. |password| None is "no password" (no bytes). With |real| the
    content is encrypted; otherwise the identifier names |iterations| but the content is random bytes,
    for counts that no reader must get to spend."""

    def __init__(self, password, iterations, prf="sha256", real=True):
        self.salt = os.urandom(16)
        self.iv = os.urandom(16)
        self.iterations = iterations
        self.prf = prf
        self.identifier = pbes2_algorithm(self.salt, iterations, self.iv, prf)
        self.key = None
        if real:
            self.key = hashlib.pbkdf2_hmac(prf, password or b"", self.salt, iterations, 32)

    def encrypt(self, plaintext):
        if self.key is None:
            return os.urandom(len(plaintext) // 16 * 16 + 16)
        padder = padding.PKCS7(128).padder()
        padded = padder.update(plaintext) + padder.finalize()
        encryptor = Cipher(algorithms.AES(self.key), modes.CBC(self.iv)).encryptor()
        return encryptor.update(padded) + encryptor.finalize()


class Pkcs12TripleDes:
    """pbeWithSHAAnd3-KeyTripleDES-CBC (RFC 7292 appendix C): the PKCS#12 KDF with SHA-1 derives the
    24-byte key and then the 8-byte IV. |password| None is "no password"."""

    def __init__(self, password, iterations):
        salt = os.urandom(8)
        self.identifier = algorithm(PBE_SHA1_3DES, sequence(octets(salt), integer(iterations)))
        self.key = pkcs12_kdf("sha1", password, salt, 1, iterations, 24)
        self.iv = pkcs12_kdf("sha1", password, salt, 2, iterations, 8)

    def encrypt(self, plaintext):
        try:
            from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
        except ImportError:  # releases before the algorithm moved
            TripleDES = algorithms.TripleDES
        padder = padding.PKCS7(64).padder()
        padded = padder.update(plaintext) + padder.finalize()
        encryptor = Cipher(TripleDES(self.key), modes.CBC(self.iv)).encryptor()
        return encryptor.update(padded) + encryptor.finalize()


# --- Bags, safes, the bundle -----------------------------------------------------------------------


def bag(kind, value, key_id=None):
    """A SafeBag; |key_id| becomes its localKeyID attribute, which pairs a key with its certificate
    for readers such as openssl pkcs12 -clcerts."""
    attributes = []
    if key_id is not None:
        attributes.append(tlv(0x31, sequence(oid(LOCAL_KEY_ID), tlv(0x31, octets(key_id)))))
    return sequence(oid(kind), explicit(0, value), *attributes)


def certificate_bag(certificate_der, key_id=None):
    return bag(CERT_BAG, sequence(oid(X509_CERTIFICATE), explicit(0, octets(certificate_der))), key_id)


def key_bag(private_key_info_der, key_id=None):
    return bag(KEY_BAG, private_key_info_der, key_id)


def shrouded_key_bag(identifier, ciphertext, key_id=None):
    return bag(SHROUDED_KEY_BAG, sequence(identifier, octets(ciphertext)), key_id)


def secret_bag(content):
    return bag(SECRET_BAG, sequence(oid("1.2.3.4"), explicit(0, octets(content))))


def safe_contents(*bags):
    return sequence(*bags)


def data_safe(contents):
    return sequence(oid(DATA), explicit(0, octets(contents)))


def encrypted_safe(identifier, ciphertext):
    encrypted_content = sequence(oid(DATA), identifier, tlv(0x80, ciphertext))
    return sequence(oid(ENCRYPTED_DATA), explicit(0, sequence(integer(0), encrypted_content)))


class Mac:
    """MacData. With |password| given (None: "no password") the MAC is computed with the PKCS#12 KDF
    and HMAC; otherwise it is a placeholder. |identifier| replaces the digest's in the encoding."""

    def __init__(self, iterations=2048, digest="sha256", password=None, compute=True, identifier=None):
        self.iterations = iterations
        self.digest = digest
        self.password = password
        self.compute = compute
        self.identifier = identifier

    def encode(self, authenticated):
        salt = os.urandom(8)
        size = hashlib.new(self.digest).digest_size
        if self.compute:
            key = pkcs12_kdf(self.digest, self.password, salt, 3, self.iterations, size)
            value = hmac.new(key, authenticated, self.digest).digest()
        else:
            value = os.urandom(size)
        digest_info = sequence(algorithm(self.identifier or DIGEST[self.digest]), octets(value))
        return sequence(digest_info, octets(salt), integer(self.iterations))


class Pbmac1Mac:
    """MacData with a PBMAC1 identifier (RFC 9579): the MAC key comes from PBKDF2 with the parameters
    in the identifier, and MacData's own count and salt are not used. With |password| given (None: "no
    password") the MAC is computed; otherwise it is a placeholder. The MAC key is |key_length| bytes, by
    default the HMAC digest's output size; the PBKDF2 salt |salt|, or fresh bytes for each encoding."""

    def __init__(self, iterations=2048, prf="sha256", hmac_digest="sha256", password=None, compute=True,
                 mac_data_iterations=1, prf_identifier=None, hmac_identifier=None, key_length=None, salt=None):
        self.iterations = iterations
        self.salt = salt
        self.key_length = key_length
        self.prf = prf
        self.hmac_digest = hmac_digest
        self.password = password
        self.compute = compute
        self.mac_data_iterations = mac_data_iterations
        self.prf_identifier = prf_identifier
        self.hmac_identifier = hmac_identifier

    def encode(self, authenticated):
        salt = self.salt or os.urandom(16)
        size = self.key_length or hashlib.new(self.hmac_digest).digest_size
        kdf = sequence(octets(salt), integer(self.iterations), integer(size),
                       algorithm(self.prf_identifier or HMAC_WITH[self.prf]))
        identifier = algorithm(PBMAC1, sequence(
            algorithm(PBKDF2, kdf), algorithm(self.hmac_identifier or HMAC_WITH[self.hmac_digest])))
        if self.compute:
            key = pbkdf2(self.prf, self.password or b"", salt, self.iterations, size)
            value = hmac.new(key, authenticated, self.hmac_digest).digest()
        else:
            value = os.urandom(size)
        return sequence(sequence(identifier, octets(value)), octets(os.urandom(8)),
                        integer(self.mac_data_iterations))


def pfx(safes, mac=None):
    """The bundle: |safes| are data_safe / encrypted_safe encodings."""
    authenticated = sequence(*safes)
    parts = [integer(3), data_safe(authenticated)]
    if mac is not None:
        parts.append(mac.encode(authenticated))
    return sequence(*parts)
