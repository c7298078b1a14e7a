#!/usr/bin/env python3
"""The checks of "listCertificates" and "signWithCertificate" that come before the certificate store is
opened, through vexolt-cli as the application asks: ill-typed arguments, thumbprints, algorithm names,
the 16 MiB limit, method names. They hold on every build; natively, where there is no store, what passes
them is answered STORE_ERROR. Calls are encoded by the tests' own codec (standard_codec.py).

    test_store_arguments.py --openssl COMMAND [--runner PROGRAM] [--windows] [--repeat N] [--timeout S] CLI
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import standard_codec as codec  # noqa: E402
from shared_names import LIST_CERTIFICATES_METHOD, SIGN_WITH_CERTIFICATE_METHOD  # noqa: E402

LIST = LIST_CERTIFICATES_METHOD
SIGN = SIGN_WITH_CERTIFICATE_METHOD
THUMBPRINT = "799B5867D252E7C0BF80844A703462B038EAFE65"
MIB = 1024 * 1024


class Config:
    command = []
    windows = False
    repeat = 1
    timeout = 60


def sign_arguments(**changes):
    """A well-formed request with |changes|; a value of ... leaves its entry out."""
    arguments = {"thumbprint": THUMBPRINT, "algorithm": "SHA256withRSA", "data": b"abc"}
    arguments.update(changes)
    return {key: value for key, value in arguments.items() if value is not ...}


# (label, method, arguments, expected code or None for "not implemented").
BAD_ARGUMENTS = [
    ("sign without arguments", SIGN, None),
    ("sign with a list", SIGN, [THUMBPRINT, "SHA256withRSA", b"abc"]),
    ("sign with a text", SIGN, THUMBPRINT),
    ("no thumbprint", SIGN, sign_arguments(thumbprint=...)),
    ("no algorithm", SIGN, sign_arguments(algorithm=...)),
    ("no data", SIGN, sign_arguments(data=...)),
    ("thumbprint as bytes", SIGN, sign_arguments(thumbprint=bytes.fromhex(THUMBPRINT))),
    ("thumbprint as a number", SIGN, sign_arguments(thumbprint=7)),
    ("thumbprint as null", SIGN, sign_arguments(thumbprint=None)),
    ("algorithm as bytes", SIGN, sign_arguments(algorithm=b"SHA256withRSA")),
    ("algorithm as a list", SIGN, sign_arguments(algorithm=["SHA256withRSA"])),
    ("data as text", SIGN, sign_arguments(data="abc")),
    ("data as a list of numbers", SIGN, sign_arguments(data=[97, 98, 99])),
    ("data as an Int32List", SIGN, sign_arguments(data=codec.Int32List([97, 98, 99]))),
    ("keys that are not text", SIGN, codec.Map([(1, THUMBPRINT), (2, "SHA256withRSA"), (3, b"abc")])),
    ("thumbprint of 39 digits", SIGN, sign_arguments(thumbprint=THUMBPRINT[:-1])),
    ("thumbprint of 41 digits", SIGN, sign_arguments(thumbprint=THUMBPRINT + "0")),
    ("thumbprint with colons", SIGN, sign_arguments(thumbprint=":".join(THUMBPRINT[i:i + 2] for i in range(0, 40, 2)))),
    ("thumbprint with a blank", SIGN, sign_arguments(thumbprint=" " + THUMBPRINT[1:])),
    ("thumbprint with a letter past f", SIGN, sign_arguments(thumbprint=THUMBPRINT[:-1] + "g")),
    ("thumbprint with a non-ASCII digit", SIGN, sign_arguments(thumbprint=THUMBPRINT[:-1] + "\u0663")),
    ("empty thumbprint", SIGN, sign_arguments(thumbprint="")),
    # A bad thumbprint is refused before the algorithm is looked at.
    ("bad thumbprint and unknown algorithm", SIGN, sign_arguments(thumbprint="00", algorithm="MD5withRSA")),
    ("list with a text", LIST, "MY"),
    ("list with a map", LIST, {}),
    ("list with a number", LIST, 0),
]
UNKNOWN_ALGORITHMS = ["MD5withRSA", "sha256withRSA", "SHA256WITHRSA", "SHA256withRSA ", "SHA256withECDSA",
                      "SHA256withRSA/PSS", ""]
UNKNOWN_METHODS = ["ListCertificates", "listcertificates", "listCertificates ", "SignWithCertificate",
                   "signWithCertificates"]


def cli_path(path):
    path = os.path.abspath(path)
    return "Z:" + path.replace("/", "\\") if Config.windows else path


class StoreArgumentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vexolt-store-arguments-")

    def run_cli(self, arguments):
        command = list(Config.command)
        if Config.repeat > 1:
            command += ["--repeat", str(Config.repeat)]
        result = subprocess.run(command + arguments, cwd=self.work, capture_output=True, timeout=Config.timeout,
                                stdin=subprocess.DEVNULL)
        # Now and then Wine fails to start a program at all: it ends with status 1 having printed nothing.
        if Config.windows and result.returncode == 1 and not result.stdout and not result.stderr:
            result = subprocess.run(command + arguments, cwd=self.work, capture_output=True,
                                    timeout=Config.timeout, stdin=subprocess.DEVNULL)
        self.assertNotIn(b"Sanitizer", result.stderr, result.stderr.decode(errors="replace"))
        return result

    def call(self, method, arguments):
        result = self.run_cli(["--message-hex", codec.encode_method_call(method, arguments).hex()])
        self.assertEqual(result.returncode, 0, result)
        return bytes.fromhex(result.stdout.decode().strip())

    def assert_error(self, reply, code):
        kind, *rest = codec.decode_envelope(reply)
        self.assertEqual(kind, "error", rest)
        self.assertEqual(rest[0], code)
        self.assertTrue(rest[1], "an error comes with a message")
        self.assertIsNone(rest[2])

    def test_ill_typed_arguments_are_bad_arguments(self):
        for label, method, arguments in BAD_ARGUMENTS:
            with self.subTest(label):
                self.assert_error(self.call(method, arguments), "BAD_ARGUMENTS")

    def test_names_outside_the_table_are_unsupported_algorithms(self):
        for name in UNKNOWN_ALGORITHMS:
            with self.subTest(repr(name)):
                self.assert_error(self.call(SIGN, sign_arguments(algorithm=name)), "UNSUPPORTED_ALGORITHM")

    def test_other_method_names_are_not_implemented(self):
        for name in UNKNOWN_METHODS:
            with self.subTest(repr(name)):
                self.assertEqual(self.call(name, None), b"")

    def sign_file(self, size):
        path = os.path.join(self.work, "data-%d.bin" % size)
        with open(path, "wb") as file:
            file.truncate(size)
        result = self.run_cli(["--sign-with", THUMBPRINT, "--algorithm", "SHA256withRSA",
                               "--data-file", cli_path(path)])
        os.remove(path)
        return result

    def test_data_over_16_mib_is_refused_and_16_mib_passes_the_checks(self):
        over = self.sign_file(16 * MIB + 1)
        self.assertEqual(over.returncode, 2, over)
        self.assertIn(b'"code":"BAD_ARGUMENTS"', over.stdout)
        self.assertIn(b"16 MiB", over.stdout)
        at_limit = self.sign_file(16 * MIB)
        self.assertEqual(at_limit.returncode, 2, at_limit)
        self.assertNotIn(b'"code":"BAD_ARGUMENTS"', at_limit.stdout)

    def test_what_passes_the_checks_meets_no_store_here(self):
        self.assert_error(self.call(LIST, None), "STORE_ERROR")
        self.assert_error(self.call(SIGN, sign_arguments(thumbprint=THUMBPRINT.lower())), "STORE_ERROR")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner")
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--openssl", help="unused: the table needs no certificate")
    parser.add_argument("cli")
    options, rest = parser.parse_known_args()
    Config.command = [os.path.abspath(program) for program in [options.runner, options.cli] if program]
    Config.windows = options.windows
    Config.repeat = options.repeat
    Config.timeout = options.timeout
    if Config.windows:
        # The Windows build has a store: test_certificate_store.py tests what lies past the checks.
        del StoreArgumentsTest.test_what_passes_the_checks_meets_no_store_here
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
