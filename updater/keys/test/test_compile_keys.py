#!/usr/bin/python3
"""compile_keys.py: what it compiles in and what it refuses.

Usage: test_compile_keys.py compile_keys.py

Keys are made with python3-cryptography; the expected keyids with hashlib. Prints one line per case and
"N passed, M failed".
"""

import hashlib
import pathlib
import re
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec, ed448, ed25519

PEM = serialization.Encoding.PEM
SPKI = serialization.PublicFormat.SubjectPublicKeyInfo


def public_pem(key):
    return key.public_key().public_bytes(PEM, SPKI).decode()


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
    ]
    passed = failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, text, expected in cases:
            source = pathlib.Path(work, "keys.pem")
            output = pathlib.Path(work, "out.cpp")
            output.unlink(missing_ok=True)
            source.write_text(text)
            result = subprocess.run([sys.executable, tool, str(source), str(output)], capture_output=True, text=True)
            if expected is None:
                ok = result.returncode == 1 and not output.exists() and result.stderr.strip() != ""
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
