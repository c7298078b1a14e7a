#!/usr/bin/env python3
"""Writes the C++ source of CompiledInUpdateKeys() (update_keys.h) from a PEM file of Ed25519 public keys.

Usage: compile_keys.py KEYS.pem OUTPUT.cpp

KEYS.pem holds one to eight "PUBLIC KEY" blocks (SubjectPublicKeyInfo, as `openssl pkey -pubout` writes
them), each an Ed25519 key; text around the blocks is ignored. Anything else (a private key above all:
it must never enter the program's build) stops the build with a message, and so does a key that is no
point of the curve or a point of small order, in any of its encodings: with such a key a signature
verifies without a private key (with 01 00..00, R = the base point and S = 1 verifies for any message).
The configuration runs it, so that a build with such a key stops there, naming the key. Python's
standard library only, so that building the program needs no more than running it.
"""

import base64
import binascii
import hashlib
import pathlib
import re
import sys

MAX_KEYS = 8
# The DER of an Ed25519 SubjectPublicKeyInfo (RFC 8410) up to the 32 bytes of the key.
ED25519_SPKI_PREFIX = bytes.fromhex("302a300506032b6570032100")
BLOCK = re.compile(r"-----BEGIN ([A-Z0-9 ]+)-----\r?\n(.*?)-----END \1-----", re.DOTALL)


# Edwards25519 (RFC 8032, section 5.1): -x^2 + y^2 = 1 + d x^2 y^2 over the integers modulo P.
P = 2**255 - 19
D = -121665 * pow(121666, -1, P) % P
SQRT_MINUS_ONE = pow(2, (P - 1) // 4, P)


def decoded_point(key):
    """The point (x, y) of a 32-byte key, read as leniently as OpenSSL reads it (y at or above P taken
    modulo P, a sign bit on x = 0 ignored), or None when no point of the curve has that y."""
    number = int.from_bytes(key, "little")
    y, sign = number & ((1 << 255) - 1), number >> 255
    y %= P
    x2 = (y * y - 1) * pow(D * y * y + 1, -1, P) % P
    x = pow(x2, (P + 3) // 8, P)
    if (x * x - x2) % P:
        x = x * SQRT_MINUS_ONE % P
    if (x * x - x2) % P:
        return None
    if x & 1 != sign:
        x = -x % P
    return x, y


def doubled(point):
    x, y = point
    t = D * x * x * y * y % P
    return 2 * x * y * pow(1 + t, -1, P) % P, (y * y + x * x) * pow(1 - t, -1, P) % P


def is_small_order(point):
    """Whether 8 times |point| (the cofactor) is the neutral point (0, 1)."""
    for _ in range(3):
        point = doubled(point)
    return point == (0, 1)


def public_keys(text):
    """The raw 32-byte keys of |text|; raises ValueError with the reason."""
    keys = []
    for kind, body in BLOCK.findall(text):
        if kind != "PUBLIC KEY":
            raise ValueError(f'a "{kind}" block: only Ed25519 public keys ("PUBLIC KEY") belong here')
        try:
            der = base64.b64decode("".join(body.split()), validate=True)
        except binascii.Error as error:
            raise ValueError(f"a PUBLIC KEY block is not base64: {error}") from None
        if len(der) != len(ED25519_SPKI_PREFIX) + 32 or not der.startswith(ED25519_SPKI_PREFIX):
            raise ValueError("a PUBLIC KEY block holds a key other than Ed25519")
        key = der[len(ED25519_SPKI_PREFIX):]
        point = decoded_point(key)
        if point is None:
            raise ValueError(f"the Ed25519 key {key.hex()} is no point of the curve")
        if is_small_order(point):
            raise ValueError(f"the Ed25519 key {key.hex()} is a point of small order: anyone can sign for it")
        keys.append(key)
    if not 1 <= len(keys) <= MAX_KEYS:
        raise ValueError(f"{len(keys)} public keys, not 1 to {MAX_KEYS}")
    if len(set(keys)) != len(keys):
        raise ValueError("a key appears twice")
    return keys


def keyid(key):
    return hashlib.sha256(key).hexdigest()[:16]


def source(keys, origin):
    rows = []
    for key in keys:
        data = ", ".join(f"0x{byte:02x}" for byte in key)
        rows.append(f'      TrustedKey{{"{keyid(key)}", {{{data}}}}},')
    body = "\n".join(rows)
    return f"""// Made by the build (updater/keys/compile_keys.py) from {origin}.
#include "keys/update_keys.h"

#include <array>

namespace torquenix::update {{

std::span<const TrustedKey> CompiledInUpdateKeys() {{
  static const std::array<TrustedKey, {len(keys)}> kKeys = {{{{
{body}
  }}}};
  return kKeys;
}}

}}  // namespace torquenix::update
"""


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: compile_keys.py KEYS.pem OUTPUT.cpp\n")
        return 2
    keys_file, output = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    try:
        keys = public_keys(keys_file.read_text(encoding="ascii"))
    except (OSError, UnicodeDecodeError, ValueError) as error:
        sys.stderr.write(f"{keys_file}: {error}\n")
        return 1
    text = source(keys, keys_file.name)
    # Written only when it changes, so that an unchanged key rebuilds nothing.
    if not output.exists() or output.read_text() != text:
        output.parent.mkdir(parents=True, exist_ok=True)
        output.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
