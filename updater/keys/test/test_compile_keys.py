#!/usr/bin/python3
"""compile_keys.py: what it compiles in and what it refuses.

Usage: test_compile_keys.py compile_keys.py

Keys are made with python3-cryptography; the expected keyids with hashlib; the keys of small order by
small_order_keys.py (the core's tests), over the curve with Python's integers. Prints one line per case
and "N passed, M failed".
"""

import base64
import hashlib
import pathlib
import re
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec, ed448, ed25519

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "core" / "test"))
import small_order_keys  # noqa: E402

PEM = serialization.Encoding.PEM
SPKI = serialization.PublicFormat.SubjectPublicKeyInfo


def public_pem(key):
    return key.public_key().public_bytes(PEM, SPKI).decode()


def raw_pem(raw):
    """A PUBLIC KEY block around 32 raw bytes, whatever point they are."""
    der = bytes.fromhex("302a300506032b6570032100") + raw
    return "-----BEGIN PUBLIC KEY-----\n%s\n-----END PUBLIC KEY-----\n" % base64.b64encode(der).decode()


def main(argv):
    tool = argv[1]
    keys = [ed25519.Ed25519PrivateKey.generate() for _ in range(9)]
    private = keys[0].private_bytes(PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()).decode()
    cases = [
        # (name, file text, compiled keys or None when refused)
        ("one key", public_pem(keys[0]), keys[:1]),
        ("three keys with text around them", "old key\n" + public_pem(keys[0]) + "new keys\n" + public_pem(keys[1]) +
         public_pem(keys[2]) + "end\n", keys[:3]),
        ("eight keys", "".join(public_pem(k) for k in keys[:8]), keys[:8]),
        ("nine keys", "".join(public_pem(k) for k in keys), None),
        ("no key", "nothing here\n", None),
        ("a private key", private, None),
        ("a private key beside a public one", public_pem(keys[1]) + private, None),
        ("the same key twice", public_pem(keys[0]) * 2, None),
        ("an Ed448 key", public_pem(ed448.Ed448PrivateKey.generate()), None),
        ("a P-256 key", public_pem(ec.generate_private_key(ec.SECP256R1())), None),
        ("broken base64", public_pem(keys[0]).replace("MC", "M*"), None),
        # y = 2 has no x on the curve.
        ("no point of the curve", raw_pem((2).to_bytes(32, "little")), None),
    ]
    # Every encoding of a point of small order, alone and beside a good key: refused, naming the key.
    small = small_order_keys.small_order_keys()
    cases += [("small order %s" % raw.hex(), raw_pem(raw), None, raw.hex()) for raw in small]
    cases += [("small order %s beside a good key" % small[4].hex(), public_pem(keys[0]) + raw_pem(small[4]), None,
               small[4].hex())]
    cases = [case if len(case) == 4 else case + (None,) for case in cases]
    passed = failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, text, expected, named in cases:
            source = pathlib.Path(work, "keys.pem")
            output = pathlib.Path(work, "out.cpp")
            output.unlink(missing_ok=True)
            source.write_text(text)
            result = subprocess.run([sys.executable, tool, str(source), str(output)], capture_output=True, text=True)
            if expected is None:
                ok = result.returncode == 1 and not output.exists() and result.stderr.strip() != "" and \
                    (named is None or named in result.stderr)
            else:
                raws = [k.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
                        for k in expected]
                found = re.findall(r'TrustedKey\{"([0-9a-f]{16})", \{([^}]*)\}\}', output.read_text()) \
                    if result.returncode == 0 else []
                ok = [(keyid, bytes(int(b, 16) for b in data.split(", "))) for keyid, data in found] == \
                    [(hashlib.sha256(raw).hexdigest()[:16], raw) for raw in raws]
            print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + result.stderr.strip()))
            passed, failed = passed + ok, failed + (not ok)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
