#!/usr/bin/python3
"""A build configured with a key of small order among its trusted update keys stops at configure time,
naming the key; the same configuration with a good key goes through.

Usage: test_configure_keys.py SOURCE_DIR PYTHON -- CMAKE_ARGUMENTS...

Runs the real configuration of SOURCE_DIR (cmake, with the arguments that make this tree) in a scratch
folder, one for each case, side by side. PYTHON is the tree's interpreter: the configurations are given
the program it runs (sys.executable), which FindPython then queries directly rather than through a
launcher such as a version manager's shim, most of a configuration's time. The keys of small order
come from small_order_keys.py, computed over the curve; the good key from python3-cryptography. Prints
one line per case and "N passed, M failed".
"""

import base64
import concurrent.futures
import pathlib
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ed25519

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "core" / "test"))
import small_order_keys  # noqa: E402


def raw_pem(raw):
    der = bytes.fromhex("302a300506032b6570032100") + raw
    return "-----BEGIN PUBLIC KEY-----\n%s\n-----END PUBLIC KEY-----\n" % base64.b64encode(der).decode()


def configure(source, arguments, keys_text, work):
    keys = work / "keys.pem"
    keys.write_text(keys_text)
    build = work / "build"
    # A configuration takes a few seconds; the bound only keeps a hung cmake from holding the test.
    return subprocess.run(["cmake", "-S", str(source), "-B", str(build), *arguments,
                           "-DTORQUENIX_UPDATE_PUBLIC_KEYS=%s" % keys], capture_output=True, text=True, timeout=240)


def interpreter(python):
    return subprocess.run([python, "-c", "import sys; print(sys.executable)"], capture_output=True, text=True,
                          check=True, timeout=60).stdout.strip()


def configured(source, arguments, text):
    with tempfile.TemporaryDirectory() as work:
        return configure(source, arguments, text, pathlib.Path(work))


def main(argv):
    source, python, arguments = pathlib.Path(argv[1]), argv[2], argv[4:]
    program = interpreter(python)
    arguments += ["-DPython3_EXECUTABLE=%s" % program, "-DPython_EXECUTABLE=%s" % program]
    good = ed25519.Ed25519PrivateKey.generate().public_key().public_bytes(
        serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo).decode()
    small = small_order_keys.small_order_keys()
    neutral = bytes([1]) + bytes(31)
    order_eight = [key for key in small if key[0] == 0x26][0]
    cases = [("a good key", good, None), ("the neutral point beside a good key", good + raw_pem(neutral), neutral),
             ("a point of order 8", raw_pem(order_eight), order_eight)]
    with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
        results = list(pool.map(lambda case: configured(source, arguments, case[1]), cases))
    passed = failed = 0
    for (name, text, refused), result in zip(cases, results):
        output = result.stdout + result.stderr
        if refused is None:
            ok = result.returncode == 0
        else:
            ok = result.returncode != 0 and refused.hex() in output and "update keys cannot be compiled in" in output
        print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": exit %d\n%s" % (result.returncode, output[-3000:])))
        passed, failed = passed + ok, failed + (not ok)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
