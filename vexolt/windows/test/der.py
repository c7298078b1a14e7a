"""Hand-made DER for test certificates whose names and times no tool writes: a common name as
T61String or UniversalString or with a NUL inside, times such as the year 9999 or second 60.

Only the few ASN.1 forms a certificate needs (X.690 definite-length DER); signatures come from
python3-cryptography over the bytes made here.
"""

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa

UTF8_STRING = 0x0C
SEQUENCE = 0x30
PRINTABLE_STRING = 0x13
T61_STRING = 0x14
UTC_TIME = 0x17
GENERALIZED_TIME = 0x18
UNIVERSAL_STRING = 0x1C
BMP_STRING = 0x1E

COMMON_NAME = "2.5.4.3"
ORGANIZATION = "2.5.4.10"
ORGANIZATIONAL_UNIT = "2.5.4.11"

_SHA256_WITH_RSA = "1.2.840.113549.1.1.11"
_ECDSA_WITH_SHA256 = "1.2.840.10045.4.3.2"


def tlv(tag, content):
    length = len(content)
    if length < 0x80:
        encoded_length = bytes([length])
    else:
        octets = length.to_bytes((length.bit_length() + 7) // 8, "big")
        encoded_length = bytes([0x80 | len(octets)]) + octets
    return bytes([tag]) + encoded_length + content


def sequence(*parts):
    return tlv(0x30, b"".join(parts))


def integer(value):
    return tlv(0x02, value.to_bytes(value.bit_length() // 8 + 1, "big", signed=True))


def oid(dotted):
    numbers = [int(part) for part in dotted.split(".")]
    body = bytes([numbers[0] * 40 + numbers[1]])
    for number in numbers[2:]:
        chunk = [number & 0x7F]
        number >>= 7
        while number:
            chunk.append(0x80 | (number & 0x7F))
            number >>= 7
        body += bytes(reversed(chunk))
    return tlv(0x06, body)


def name(*attributes):
    """A distinguished name, one RDN per (type OID, string tag, raw content bytes)."""
    rdns = [tlv(0x31, sequence(oid(kind), tlv(tag, content))) for kind, tag, content in attributes]
    return sequence(*rdns)


def certificate(private_key, subject, not_after, not_before=(UTC_TIME, b"200101000000Z"), serial=1):
    """A self-issued X.509 v3 certificate for |private_key|. |subject| is name() bytes; the times are
    (tag, raw text) pairs, written as given."""
    if isinstance(private_key, rsa.RSAPrivateKey):
        algorithm = sequence(oid(_SHA256_WITH_RSA), tlv(0x05, b""))
        sign = lambda data: private_key.sign(data, padding.PKCS1v15(), hashes.SHA256())
    else:
        algorithm = sequence(oid(_ECDSA_WITH_SHA256))
        sign = lambda data: private_key.sign(data, ec.ECDSA(hashes.SHA256()))
    public_key = private_key.public_key().public_bytes(
        serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo
    )
    issuer = name((COMMON_NAME, UTF8_STRING, b"Test Issuer"))
    validity = sequence(tlv(not_before[0], not_before[1]), tlv(not_after[0], not_after[1]))
    version = tlv(0xA0, integer(2))
    tbs = sequence(version, integer(serial), algorithm, issuer, validity, subject, public_key)
    return sequence(tbs, algorithm, tlv(0x03, b"\x00" + sign(tbs)))
