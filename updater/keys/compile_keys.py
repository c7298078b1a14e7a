#!/usr/bin/env python3
"""Writes the C++ source of CompiledInUpdateKeys() (update_keys.h) from a PEM file of Ed25519 public keys.

Usage: compile_keys.py KEYS.pem OUTPUT.cpp

KEYS.pem holds one to eight "PUBLIC KEY" blocks (SubjectPublicKeyInfo, as `openssl pkey -pubout` writes
them), each an Ed25519 key; text around the blocks is ignored. Anything else (a private key above all:
it must never enter the program's build) stops the build with a message. Python's standard library
only, so that building the program needs no more than running it.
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
        keys.append(der[len(ED25519_SPKI_PREFIX):])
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
