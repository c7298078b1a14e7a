"""Bundles whose decoding alone, before any password is tried, would cost a reader far more work or
memory than any honest bundle, and the honest bundles of every key kind beside them. Made at run time
from their ASN.1 definitions (der.py, pkcs12_der.py) with python3-cryptography and Python's own
arithmetic; nothing here asks OpenSSL.

    hostile_bundles() -> {name: bundle}: refused whatever the password. They hold no MAC and nothing
        encrypted, so every password reaches the part that is refused. Sized so that a reader that
        decoded them would take minutes or hundreds of megabytes where it can.
    control_bundles() -> {name: (bundle, password)}: bundles as exporters write them (certificate in a
        PBES2 safe, key in a shrouded key bag, SHA-256 MAC), one per kind of key, and one in BER with
        indefinite lengths, that must open. The leaf certificate's common name is "control " + name.
    budget_bundles() -> {name: (alone, on_budget)}: work that a request must be able to pay for alone,
        and the same on top of derivations that spend all but BUDGET_LEFT units of the request's
        budget (a PBMAC1 MAC and three encrypted safes of BUDGET_ITERATIONS each), where it must be
        refused unless it is cheap. Both open with CONTROL_PASSWORD; the leaf's common name is
        "budget " + name.

Each function makes its bundles once per process.
"""

import functools
import os
import random

from cryptography.exceptions import UnsupportedAlgorithm
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec, ed25519, rsa

import pkcs12_der as p12
from der import UTF8_STRING, COMMON_NAME, UTC_TIME, integer, name, oid, sequence, tlv

CONTROL_PASSWORD = "control"

RSA_ENCRYPTION = "1.2.840.113549.1.1.1"
SHA256_WITH_RSA = "1.2.840.113549.1.1.11"
DSA = "1.2.840.10040.4.1"
DH_PKCS3 = "1.2.840.113549.1.3.1"
DH_X942 = "1.2.840.10046.2.1"
EC_PUBLIC_KEY = "1.2.840.10045.2.1"
PRIME_FIELD = "1.2.840.10045.1.1"
P256 = "1.2.840.10045.3.1.7"
P224 = "1.3.132.0.33"
P384 = "1.3.132.0.34"
GOST_2001 = "1.2.643.2.2.19"
# An arc that names no algorithm.
UNKNOWN_KEY_ALGORITHM = "1.3.6.1.4.1.55555.2"
UNKNOWN_ATTRIBUTE = "1.3.6.1.4.1.55555.3"
SIGNED_DATA = "1.2.840.113549.1.7.2"

# P-256 (SEC 2), for a curve given by its parameters instead of its name.
P256_PRIME = 2**256 - 2**224 + 2**192 + 2**96 - 1
P256_A = P256_PRIME - 3
P256_B = 0x5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B
P256_GX = 0x6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296
P256_GY = 0x4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECE6CBBF5194B9F0F1D
P256_ORDER = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551

# P-224 (SEC 2): p - 1 = 2^96 × odd, so that a square root modulo p takes Tonelli-Shanks up to 96
# rounds.
P224_PRIME = 2**224 - 2**96 + 1
P224_B = 0xB4050A850C04B3ABF54132565044B0B7D7BFD8BA270B39432355FFB4

# Each PBKDF2-HMAC-SHA-256 iteration for a 32-byte key is one unit: four derivations of 970,000 leave
# 120,000 of the request's 4,000,000 units, less what decoding the bundle costs.
BUDGET_ITERATIONS = 970_000
BUDGET_LEFT = 4_000_000 - 4 * BUDGET_ITERATIONS

# Fixed seeds: the same bundles on every run, so that a failure can be reproduced.
_random = random.Random(20240616)


def _octets(value):
    return tlv(0x04, value)


def _bit_string(value):
    return tlv(0x03, b"\x00" + value)


def _fixed(number, size):
    return number.to_bytes(size, "big")


def _odd(bits):
    """A random odd number of exactly |bits| bits."""
    return _random.getrandbits(bits) | (1 << (bits - 1)) | 1


def _below(bits):
    """A random number of exactly |bits| bits."""
    return _random.getrandbits(bits) | (1 << (bits - 1))


def _is_prime(number, rounds=32):
    if number < 2:
        return False
    for small in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if number % small == 0:
            return number == small
    d, s = number - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    for _ in range(rounds):
        x = pow(_random.randrange(2, number - 1), d, number)
        if x in (1, number - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, number)
            if x == number - 1:
                break
        else:
            return False
    return True


def _rsa_prime(bits, exponent=65537):
    while True:
        candidate = _odd(bits) | (1 << (bits - 2))
        if candidate % exponent != 1 and _is_prime(candidate):
            return candidate


# --- Keys ------------------------------------------------------------------------------------------


def _private_key_info(algorithm, private_key):
    """PKCS #8 PrivateKeyInfo: |algorithm| is an AlgorithmIdentifier, |private_key| the inner key."""
    return sequence(integer(0), algorithm, _octets(private_key))


def _public_key_info(algorithm, public_key):
    return sequence(algorithm, _bit_string(public_key))


def _pkcs8(key):
    return key.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def _spki(key):
    return key.public_key().public_bytes(serialization.Encoding.DER,
                                          serialization.PublicFormat.SubjectPublicKeyInfo)


class MultiPrimeRsa:
    """An RSA key of |count| primes (RFC 8017 multi-prime), each |bits| long, with true arithmetic."""

    def __init__(self, count, bits):
        e = 65537
        primes = [_rsa_prime(bits) for _ in range(count)]
        n = 1
        for prime in primes:
            n *= prime
        phi = 1
        for prime in primes:
            phi *= prime - 1
        d = pow(e, -1, phi)
        p, q = primes[0], primes[1]
        others = []
        product = p * q
        for prime in primes[2:]:
            others.append(sequence(integer(prime), integer(d % (prime - 1)), integer(pow(product, -1, prime))))
            product *= prime
        version = 1 if others else 0
        parts = [integer(version), integer(n), integer(e), integer(d), integer(p), integer(q),
                 integer(d % (p - 1)), integer(d % (q - 1)), integer(pow(q, -1, p))]
        if others:
            parts.append(sequence(*others))
        self.private_key_info = _private_key_info(sequence(oid(RSA_ENCRYPTION), tlv(0x05, b"")), sequence(*parts))
        self.public_key_info = _public_key_info(sequence(oid(RSA_ENCRYPTION), tlv(0x05, b"")),
                                                sequence(integer(n), integer(e)))


def _rsa_private_key_info(n, others, version=1):
    """An RSAPrivateKey around modulus |n| with made-up numbers and |others| (r, d, t) triples."""
    small = [_below(n.bit_length() // 2) for _ in range(6)]
    parts = [integer(version), integer(n), integer(65537)] + [integer(number) for number in small]
    if others:
        parts.append(sequence(*[sequence(integer(r), integer(d), integer(t)) for r, d, t in others]))
    return _private_key_info(sequence(oid(RSA_ENCRYPTION), tlv(0x05, b"")), sequence(*parts))


class FiniteFieldKey:
    """A DSA or Diffie-Hellman key over p (made-up numbers, which no decoder tests for primality),
    with a true public value g^x mod p when |public| is asked for (only for sizes worth computing)."""

    def __init__(self, kind, p, q, x, g=2, public=True):
        self.kind = kind
        if kind == DSA:
            parameters = sequence(integer(p), integer(q), integer(g))
        elif kind == DH_X942:
            parameters = sequence(integer(p), integer(g), integer(q))
        else:
            parameters = sequence(integer(p), integer(g))
        algorithm = sequence(oid(kind), parameters)
        self.private_key_info = _private_key_info(algorithm, integer(x))
        self.public_key_info = _public_key_info(algorithm, integer(_power(self.private_key_info, g, x, p))) \
            if public else None


def _power(private_key_info, g, x, p):
    """g^x mod p. python3-cryptography computes a DSA or Diffie-Hellman key's public value as it loads
    the key without one, five times faster than Python's pow() over 10,000 bits; pow() where it
    refuses the key."""
    try:
        return serialization.load_der_private_key(private_key_info, None).public_key().public_numbers().y
    except (ValueError, TypeError, UnsupportedAlgorithm):
        return pow(g, x, p)


def _ec_parameters(prime, a, b, base, order, cofactor=None):
    """ECParameters (RFC 3279) of a curve over a prime field; |base| is the encoded point."""
    size = (prime.bit_length() + 7) // 8
    parts = [integer(1), sequence(oid(PRIME_FIELD), integer(prime)),
             sequence(_octets(_fixed(a, size)), _octets(_fixed(b, size))), _octets(base), integer(order)]
    if cofactor is not None:
        parts.append(integer(cofactor))
    return sequence(*parts)


def _p256_explicit():
    base = b"\x04" + _fixed(P256_GX, 32) + _fixed(P256_GY, 32)
    return _ec_parameters(P256_PRIME, P256_A, P256_B, base, P256_ORDER, 1)


class SlowCurve:
    """A prime field of 661 bits (the most OpenSSL takes) with p - 1 divisible by 2^600: a square root
    modulo p, which decompressing a point needs, then takes Tonelli-Shanks hundreds of thousands of
    multiplications. Points are given compressed."""

    def __init__(self):
        k = 1 << 60
        while not _is_prime((k << 600) + 1, rounds=8):
            k += 1
        self.prime = (k << 600) + 1
        self.a = 3
        self.b = _random.getrandbits(600)
        self.parameters = _ec_parameters(self.prime, self.a, self.b, self.point(), (1 << 660) + 1)

    def point(self):
        """A compressed point: an x whose right-hand side is a square."""
        size = (self.prime.bit_length() + 7) // 8
        while True:
            x = _random.getrandbits(650)
            rhs = (x * x * x + self.a * x + self.b) % self.prime
            if pow(rhs, (self.prime - 1) // 2, self.prime) == 1:
                return b"\x02" + _fixed(x, size)


def _p224_slow_point():
    """A compressed P-224 point whose square root takes the most rounds: its x's right-hand side is a
    square whose odd part has the largest 2-power order a square can have, 2^95."""
    q = (P224_PRIME - 1) >> 96
    while True:
        x = _random.getrandbits(223)
        rhs = (x * x * x - 3 * x + P224_B) % P224_PRIME
        if pow(rhs, (P224_PRIME - 1) // 2, P224_PRIME) != 1:
            continue
        if pow(pow(rhs, q, P224_PRIME), 1 << 94, P224_PRIME) != 1:
            return b"\x02" + _fixed(x, 28)


def _p224_slow_certificates(count, first_serial=2):
    algorithm = sequence(oid(EC_PUBLIC_KEY), oid(P224))
    return [_unsigned_certificate(_public_key_info(algorithm, _p224_slow_point()), "p-224 %d" % serial, serial)
            for serial in range(first_serial, first_serial + count)]


def _with_attributes(private_key_info, attributes):
    """|private_key_info| (DER) with the PKCS #8 attributes |attributes| (encoded Attributes) added."""
    content = private_key_info[2:] if private_key_info[1] < 0x80 else private_key_info[2 + (private_key_info[1] & 0x7F):]
    return tlv(0x30, content + tlv(0xA0, b"".join(attributes)))


def _key_attribute(value):
    return sequence(oid(UNKNOWN_ATTRIBUTE), tlv(0x31, _octets(value)))


def _compressed_ec_key(curve, curve_oid, size):
    """A key on a named curve whose public key, beside the private one and in its certificate, is a
    compressed point: (PrivateKeyInfo, SubjectPublicKeyInfo)."""
    key = ec.generate_private_key(curve)
    point = key.public_key().public_bytes(serialization.Encoding.X962, serialization.PublicFormat.CompressedPoint)
    algorithm = sequence(oid(EC_PUBLIC_KEY), oid(curve_oid))
    inner = sequence(integer(1), _octets(_fixed(key.private_numbers().private_value, size)),
                     tlv(0xA1, _bit_string(point)))
    return _private_key_info(algorithm, inner), _public_key_info(algorithm, point)


# --- Certificates and bundles ------------------------------------------------------------------------


@functools.lru_cache(maxsize=None)
def _issuer():
    return rsa.generate_private_key(public_exponent=65537, key_size=2048)


def _certificate(public_key_info, common_name, serial=1):
    """An X.509 v3 certificate for |public_key_info| (DER), issued and signed by the test issuer."""
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.asymmetric import padding

    algorithm = sequence(oid(SHA256_WITH_RSA), tlv(0x05, b""))
    issuer = name((COMMON_NAME, UTF8_STRING, b"Hostile Issuer"))
    subject = name((COMMON_NAME, UTF8_STRING, common_name.encode()))
    validity = sequence(tlv(UTC_TIME, b"240101000000Z"), tlv(UTC_TIME, b"491231235959Z"))
    tbs = sequence(tlv(0xA0, integer(2)), integer(serial), algorithm, issuer, validity, subject, public_key_info)
    signature = _issuer().sign(tbs, padding.PKCS1v15(), hashes.SHA256())
    return sequence(tbs, algorithm, _bit_string(signature))


def _unsigned_certificate(public_key_info, common_name, serial):
    """The same without a true signature, for the certificates of which there are hundreds (no reader
    of a bundle verifies them)."""
    algorithm = sequence(oid(SHA256_WITH_RSA), tlv(0x05, b""))
    issuer = name((COMMON_NAME, UTF8_STRING, b"Hostile Issuer"))
    subject = name((COMMON_NAME, UTF8_STRING, common_name.encode()))
    validity = sequence(tlv(UTC_TIME, b"240101000000Z"), tlv(UTC_TIME, b"491231235959Z"))
    tbs = sequence(tlv(0xA0, integer(2)), integer(serial), algorithm, issuer, validity, subject, public_key_info)
    return sequence(tbs, algorithm, _bit_string(bytes(256)))


@functools.lru_cache(maxsize=None)
def _plain_pair():
    """A sound RSA key and its certificate, for the bundles whose refused part is elsewhere."""
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    return _pkcs8(key), _certificate(_spki(key), "hostile")


def _plain(*bags):
    """A bundle without MAC or encryption: any password opens it."""
    return p12.pfx([p12.data_safe(p12.safe_contents(*bags))])


def _plain_with_key(private_key_info, certificate=None):
    """The refused key first, then a sound certificate (its own when given)."""
    return _plain(p12.key_bag(private_key_info), p12.certificate_bag(certificate or _plain_pair()[1]))


def _honest(private_key_info, certificate, password=CONTROL_PASSWORD):
    """As exporters write it: the certificate in a PBES2 safe, the key shrouded, a SHA-256 MAC."""
    secret = password.encode()
    key_id = b"control"
    certificate_encryption = p12.Pbes2(secret, 2048)
    certificate_safe = p12.encrypted_safe(
        certificate_encryption.identifier,
        certificate_encryption.encrypt(p12.safe_contents(p12.certificate_bag(certificate, key_id))))
    key_encryption = p12.Pbes2(secret, 2048)
    key_safe = p12.data_safe(p12.safe_contents(
        p12.shrouded_key_bag(key_encryption.identifier, key_encryption.encrypt(private_key_info), key_id)))
    return p12.pfx([certificate_safe, key_safe], p12.Mac(password=secret))


def _attribute(identifier, values):
    return tlv(0x31, sequence(oid(identifier), tlv(0x31, values)))


def _many_values_bag(certificate, count):
    """A certificate bag whose one attribute (of a type no reader knows, so that every reader keeps
    it) holds |count| empty OCTET STRINGs."""
    value = sequence(oid(p12.X509_CERTIFICATE), p12.explicit(0, _octets(certificate)))
    return sequence(oid(p12.CERT_BAG), p12.explicit(0, value), _attribute("1.3.6.1.4.1.55555.1", b"\x04\x00" * count))


def _certificate_with_many_names(public_key_info, count):
    """A certificate whose subject holds |count| relative names (empty common names)."""
    algorithm = sequence(oid(SHA256_WITH_RSA), tlv(0x05, b""))
    issuer = name((COMMON_NAME, UTF8_STRING, b"Hostile Issuer"))
    entry = tlv(0x31, sequence(oid(COMMON_NAME), tlv(UTF8_STRING, b"")))
    subject = tlv(0x30, entry * count)
    validity = sequence(tlv(UTC_TIME, b"240101000000Z"), tlv(UTC_TIME, b"491231235959Z"))
    tbs = sequence(tlv(0xA0, integer(2)), integer(7), algorithm, issuer, validity, subject, public_key_info)
    return sequence(tbs, algorithm, _bit_string(bytes(256)))


def _slow_curve_certificates(count):
    curve = SlowCurve()
    algorithm = sequence(oid(EC_PUBLIC_KEY), curve.parameters)
    return [_unsigned_certificate(_public_key_info(algorithm, curve.point()), "slow curve %d" % serial, serial)
            for serial in range(2, count + 2)]


def _signed_data(certificates):
    """A ContentInfo of type signed-data holding |certificates| and no signer."""
    content = sequence(integer(1), tlv(0x31, b""), sequence(oid(p12.DATA)), tlv(0xA0, b"".join(certificates)),
                       tlv(0x31, b""))
    return sequence(oid(SIGNED_DATA), p12.explicit(0, content))


def _ber(der):
    """|der| written again in BER as some exporters write it: every constructed element with an
    indefinite length, and every OCTET STRING that holds DER (a safe's or a bag's content) split into
    parts of 200 bytes, its content written the same way."""

    def element(data, at):
        tag, length_byte = data[at], data[at + 1]
        at += 2
        length = length_byte
        if length_byte & 0x80:
            size = length_byte & 0x7F
            length = int.from_bytes(data[at:at + size], "big")
            at += size
        return tag, data[at:at + length], at + length

    out = b""
    at = 0
    while at < len(der):
        tag, content, at = element(der, at)
        if tag & 0x20:
            out += bytes([tag, 0x80]) + _ber(content) + b"\0\0"
        elif tag == 0x04 and content[:1] == b"\x30":
            inner = _ber(content)
            out += b"\x24\x80" + b"".join(_octets(inner[start:start + 200])
                                         for start in range(0, len(inner), 200)) + b"\0\0"
        else:
            out += tlv(tag, content)
    return out


@functools.lru_cache(maxsize=None)
def hostile_bundles():
    key, certificate = _plain_pair()
    p256_key = ec.generate_private_key(ec.SECP256R1())
    p256_info = _pkcs8(p256_key)
    p256_certificate = _certificate(_spki(p256_key), "hostile")
    point = p256_key.public_key().public_bytes(serialization.Encoding.X962,
                                               serialization.PublicFormat.UncompressedPoint)
    secret = p256_key.private_numbers().private_value
    ec_private_key = sequence(integer(1), _octets(_fixed(secret, 32)))
    ec_private_key_with_curve = sequence(integer(1), _octets(_fixed(secret, 32)), tlv(0xA0, _p256_explicit()))
    explicit_p256 = sequence(oid(EC_PUBLIC_KEY), _p256_explicit())
    slow_certificates = _slow_curve_certificates(999)

    bundles = {
        # DSA: computing y = g^x mod p while decoding, modulus and exponent of 131,072 bits.
        "dsa-p-131072-bits": _plain_with_key(
            FiniteFieldKey(DSA, _odd(131_072), _below(131_071), _below(131_070), public=False).private_key_info),
        "dsa-p-10001-bits": _plain_with_key(
            FiniteFieldKey(DSA, _odd(10_001), _odd(256), _below(255), public=False).private_key_info),
        # A private value of 16,000,000 bits: as many multiplications modulo a 10,000-bit p.
        "dsa-private-value-16000000-bits": _plain_with_key(
            FiniteFieldKey(DSA, _odd(10_000), _odd(256), _below(16_000_000), public=False).private_key_info),
        "dsa-private-value-longer-than-q": _plain_with_key(
            FiniteFieldKey(DSA, _odd(2048), _odd(256), _below(257), public=False).private_key_info),
        "dh-pkcs3-p-131072-bits": _plain_with_key(
            FiniteFieldKey(DH_PKCS3, _odd(131_072), None, _below(2048), public=False).private_key_info),
        "dh-x942-p-131072-bits": _plain_with_key(
            FiniteFieldKey(DH_X942, _odd(131_072), _below(131_071), _below(2048), public=False).private_key_info),
        "dh-pkcs3-private-value-16000000-bits": _plain_with_key(
            FiniteFieldKey(DH_PKCS3, _odd(10_000), None, _below(16_000_000), public=False).private_key_info),
        "dh-x942-private-value-16000000-bits": _plain_with_key(
            FiniteFieldKey(DH_X942, _odd(10_000), _odd(256), _below(16_000_000), public=False).private_key_info),
        # RSA: the product of all primes is computed while decoding.
        "rsa-6-primes": _plain_with_key(MultiPrimeRsa(6, 512).private_key_info),
        "rsa-1000-primes": _plain_with_key(
            _rsa_private_key_info(_odd(2048), [(_odd(1360), _odd(1360), _odd(1360)) for _ in range(1000)])),
        "rsa-modulus-16385-bits": _plain_with_key(_rsa_private_key_info(_odd(16_385), [], version=0)),
        "rsa-exponent-longer-than-modulus": _plain_with_key(
            _private_key_info(sequence(oid(RSA_ENCRYPTION), tlv(0x05, b"")),
                              sequence(integer(0), integer(_odd(2048)), integer(_odd(2049)),
                                       *[integer(_below(1024)) for _ in range(6)]))),
        # Elliptic curves given by their parameters: the curve is built and points decompressed.
        "ec-explicit-key": _plain_with_key(
            _private_key_info(explicit_p256, ec_private_key), p256_certificate),
        "ec-explicit-curve-inside-key": _plain_with_key(
            _private_key_info(sequence(oid(EC_PUBLIC_KEY), oid(P256)), ec_private_key_with_curve), p256_certificate),
        "ec-implicit-curve-key": _plain_with_key(
            _private_key_info(sequence(oid(EC_PUBLIC_KEY), tlv(0x05, b"")), ec_private_key), p256_certificate),
        "ec-explicit-leaf-certificate": _plain(
            p12.key_bag(p256_info), p12.certificate_bag(_certificate(_public_key_info(explicit_p256, point),
                                                                     "hostile"))),
        # The same with indefinite lengths throughout, the certificate's own included.
        "ec-explicit-leaf-certificate-in-ber": _ber(_plain(
            p12.key_bag(p256_info), p12.certificate_bag(_certificate(_public_key_info(explicit_p256, point),
                                                                     "hostile")))),
        # 999 certificates on the slow curve beside a sound leaf (1,000 certificates: within that limit).
        "ec-explicit-extra-certificates": _plain(
            p12.key_bag(key), p12.certificate_bag(certificate),
            *[p12.certificate_bag(extra) for extra in slow_certificates]),
        # The same certificates in a signed-data safe, which OpenSSL decodes whole before reading any bag.
        "signed-data-safe": p12.pfx([_signed_data(slow_certificates),
                                     p12.data_safe(p12.safe_contents(p12.key_bag(key),
                                                                     p12.certificate_bag(certificate)))]),
        # A key algorithm that no decoder names: OpenSSL would try every decoder on it, each decoding the
        # whole structure, its attributes included (10,000 of them here, 440 KB).
        "key-unknown-algorithm": _plain_with_key(
            _private_key_info(sequence(oid(UNKNOWN_KEY_ALGORITHM), tlv(0x05, b"")), sequence(integer(0)))),
        "key-gost-2001": _plain_with_key(
            _private_key_info(sequence(oid(GOST_2001), sequence(oid("1.2.643.2.2.35.1"), oid("1.2.643.2.2.30.1"))),
                              _octets(bytes(32)))),
        "key-unknown-algorithm-10000-attributes": _plain_with_key(_with_attributes(
            _private_key_info(sequence(oid(UNKNOWN_KEY_ALGORITHM), tlv(0x05, b"")), sequence(integer(0))),
            [_key_attribute(bytes(16))] * 10_000)),
        # The key's own attributes past their bounds on a sound key: 17 of them, or one of 5,000 bytes.
        "key-17-attributes": _plain_with_key(_with_attributes(key, [_key_attribute(b"a")] * 17)),
        "key-attribute-5000-bytes": _plain_with_key(_with_attributes(key, [_key_attribute(bytes(5000))])),
        # Compressed P-224 points chosen for the slowest square roots: 999 of them cost more than the
        # whole budget.
        "p-224-compressed-999-certificates": _plain(
            p12.key_bag(key), p12.certificate_bag(certificate),
            *[p12.certificate_bag(extra) for extra in _p224_slow_certificates(999)]),
        # Memory: 2,000,000 empty values in one attribute (4 MB), or 90,000 names in a certificate (just
        # under the 1 MB that OpenSSL takes for a name).
        "attribute-2000000-values": _plain(p12.key_bag(key), _many_values_bag(certificate, 2_000_000)),
        "certificate-name-90000-entries": _plain(
            p12.key_bag(key), p12.certificate_bag(certificate),
            p12.certificate_bag(_certificate_with_many_names(_spki(p256_key), 90_000))),
    }
    for label, bundle in bundles.items():
        assert len(bundle) <= 4 * 1024 * 1024, "%s: %d bytes" % (label, len(bundle))
    return bundles


@functools.lru_cache(maxsize=None)
def control_bundles():
    controls = {}

    def add(label, private_key_info, public_key_info):
        controls[label] = (_honest(private_key_info, _certificate(public_key_info, "control " + label)),
                           CONTROL_PASSWORD)

    for bits in (2048, 4096):
        key = rsa.generate_private_key(public_exponent=65537, key_size=bits)
        add("rsa-%d" % bits, _pkcs8(key), _spki(key))
    for count in (3, 5):
        key = MultiPrimeRsa(count, 2048 // count + 1)
        add("rsa-%d-primes" % count, key.private_key_info, key.public_key_info)
    for label, curve in (("p-256", ec.SECP256R1()), ("p-384", ec.SECP384R1()), ("p-521", ec.SECP521R1())):
        key = ec.generate_private_key(curve)
        add(label, _pkcs8(key), _spki(key))
    key = ed25519.Ed25519PrivateKey.generate()
    add("ed25519", _pkcs8(key), _spki(key))
    # At the limits: p of 10,000 bits, a private value as long as q (or as p without q).
    for label, field in (
        ("dsa-2048", FiniteFieldKey(DSA, _odd(2048), _odd(256), _below(255))),
        ("dsa-p-10000-bits", FiniteFieldKey(DSA, _odd(10_000), _odd(256), _below(256))),
        ("dh-pkcs3-2048", FiniteFieldKey(DH_PKCS3, _odd(2048), None, _below(2048))),
        ("dh-x942-p-10000-bits", FiniteFieldKey(DH_X942, _odd(10_000), _odd(256), _below(256))),
    ):
        add(label, field.private_key_info, field.public_key_info)
    # A Diffie-Hellman key without q at the limit of p, with a short private value (cheap to decode).
    field = FiniteFieldKey(DH_PKCS3, _odd(10_000), None, _below(256))
    add("dh-pkcs3-p-10000-bits-private-256-bits", field.private_key_info, field.public_key_info)
    # RSA at its limit, made-up numbers (no decoder multiplies or checks the primes of a two-prime key).
    modulus = _odd(16_384)
    rsa_16384 = _rsa_private_key_info(modulus, [], version=0)
    add("rsa-16384-bits", rsa_16384,
        _public_key_info(sequence(oid(RSA_ENCRYPTION), tlv(0x05, b"")), sequence(integer(modulus), integer(65537))))
    # Compressed points on the curves whose square root is one exponentiation (p = 3 mod 4).
    add("p-256-compressed", *_compressed_ec_key(ec.SECP256R1(), P256, 32))
    add("p-384-compressed", *_compressed_ec_key(ec.SECP384R1(), P384, 48))
    # The key's own attributes within their bounds: 16 small ones.
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    add("rsa-2048-16-key-attributes", _with_attributes(_pkcs8(key), [_key_attribute(b"a" * 100)] * 16), _spki(key))
    # BER with indefinite lengths throughout (no MAC, which would not hold over the new encoding).
    key = ec.generate_private_key(ec.SECP256R1())
    controls["p-256-in-ber"] = (
        _ber(_plain(p12.key_bag(_pkcs8(key), b"control"),
                    p12.certificate_bag(_certificate(_spki(key), "control p-256-in-ber"), b"control"))),
        CONTROL_PASSWORD)
    return controls


def _legacy_safe(password, *bags):
    encryption = p12.Pkcs12TripleDes(password, 2048)
    return p12.encrypted_safe(encryption.identifier, encryption.encrypt(p12.safe_contents(*bags)))


def _legacy_shrouded(password, private_key_info):
    encryption = p12.Pkcs12TripleDes(password, 2048)
    return p12.shrouded_key_bag(encryption.identifier, encryption.encrypt(private_key_info), b"budget")


@functools.lru_cache(maxsize=None)
def _budget_safes():
    """Three encrypted empty safes of BUDGET_ITERATIONS each (PBES2, PBKDF2-HMAC-SHA-256, AES-256)."""
    safes = []
    for _ in range(3):
        encryption = p12.Pbes2(CONTROL_PASSWORD.encode(), BUDGET_ITERATIONS)
        safes.append(p12.encrypted_safe(encryption.identifier, encryption.encrypt(p12.safe_contents())))
    return tuple(safes)


def _alone_and_on_budget(*safes):
    """|safes| (encodings) with a MAC, alone and behind the budget's three safes and a PBMAC1 MAC of
    BUDGET_ITERATIONS."""
    secret = CONTROL_PASSWORD.encode()
    alone = p12.pfx(list(safes), p12.Mac(password=secret))
    on_budget = p12.pfx([*_budget_safes(), *safes], p12.Pbmac1Mac(iterations=BUDGET_ITERATIONS, password=secret,
                                                                    salt=_budget_mac_salt()))
    return alone, on_budget


@functools.lru_cache(maxsize=None)
def _budget_mac_salt():
    """One salt for the budget's MAC in every bundle, as one set of safes (_budget_safes): each bundle is
    opened by a request of its own, which derives all four keys, and the generator derives the MAC's key
    once (pkcs12_der.pbkdf2)."""
    return os.urandom(16)


@functools.lru_cache(maxsize=None)
def budget_bundles():
    secret = CONTROL_PASSWORD.encode()
    bundles = {}

    def add(label, private_key_info, public_key_info, *extra_bags, legacy=False):
        certificate = p12.certificate_bag(_certificate(public_key_info, "budget " + label), b"budget")
        if legacy:
            safe = _legacy_safe(secret, _legacy_shrouded(secret, private_key_info), certificate, *extra_bags)
        else:
            safe = p12.data_safe(p12.safe_contents(p12.key_bag(private_key_info, b"budget"), certificate, *extra_bags))
        bundles[label] = _alone_and_on_budget(safe)

    rsa_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    # The cheap ones: a sound RSA key, and Diffie-Hellman over 10,000 bits with a 256-bit private value
    # (about 82,000 units).
    add("rsa-2048", _pkcs8(rsa_key), _spki(rsa_key))
    field = FiniteFieldKey(DH_PKCS3, _odd(10_000), None, _below(256))
    add("dh-pkcs3-p-10000-bits-private-256-bits", field.private_key_info, field.public_key_info)
    # Public values over 10,000 bits with private values of 9,999 bits: about 3,000,000 units each.
    field = FiniteFieldKey(DH_PKCS3, _odd(10_000), None, _below(9_999))
    add("dh-pkcs3-p-10000-bits-private-9999-bits", field.private_key_info, field.public_key_info)
    field = FiniteFieldKey(DSA, _odd(10_000), _odd(10_000), _below(9_999))
    add("dsa-p-10000-bits-private-9999-bits", field.private_key_info, field.public_key_info)
    # 30 compressed P-224 points of the slowest roots: about 140,000 units.
    add("p-224-compressed-30-certificates", _pkcs8(rsa_key), _spki(rsa_key),
        *[p12.certificate_bag(extra) for extra in _p224_slow_certificates(30, first_serial=5000)])
    # 100,000 elements decoded: an attribute of as many empty values on a certificate bag.
    add("attribute-100000-values", _pkcs8(rsa_key), _spki(rsa_key), _many_values_bag(_plain_pair()[1], 100_000))
    # 3DES over 3.5 MB, the shrouded key inside the safe decrypted a second time.
    padding = p12.secret_bag(os.urandom(3_500_000))
    add("legacy-3des-3500000-bytes", _pkcs8(rsa_key), _spki(rsa_key), padding, legacy=True)
    for label, (alone, on_budget) in bundles.items():
        assert len(on_budget) <= 4 * 1024 * 1024, "%s: %d bytes" % (label, len(on_budget))
    return bundles


if __name__ == "__main__":
    # Writes every bundle into the folder given, for a look with other tools.
    import sys

    folder = sys.argv[1]
    for label, data in hostile_bundles().items():
        with open(os.path.join(folder, "hostile-%s.pfx" % label), "wb") as file:
            file.write(data)
    for label, (data, _) in control_bundles().items():
        with open(os.path.join(folder, "control-%s.pfx" % label), "wb") as file:
            file.write(data)
