#!/usr/bin/env python3
"""Tests of the certificate plugin, driven through vexolt-cli, which asks the plugin exactly as the
application does (engine, registrar, standard-codec call on "vexolt"). One table serves every build:

    test_vexolt_cli.py --openssl COMMAND [--runner PROGRAM] [--windows] [--repeat N] CLI [unittest options]

--runner runs the CLI through PROGRAM (scripts/wine-exec.sh for the Windows build); --windows gives
the CLI Windows paths; --repeat makes every plugin call N times in one process (leak checks under
the sanitizers); --openssl names the command line of the OpenSSL release the CLI runs on, which
writes the bundles that the system's older openssl cannot. Bundles are made at start by
fixtures.py; expected values come from the openssl command line and from Python, never from the
plugin. The names it shares with the plugin come from the build's shared_names.py: run it with
PYTHONPATH=build/<preset>/generated/shared_names, as ctest does.
"""

import argparse
import atexit
import json
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import types
import unittest

# The helper modules beside this file; no bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import der  # noqa: E402
import shared_fixtures  # noqa: E402
import standard_codec as codec  # noqa: E402
from fixtures import Bundle, Fixtures, openssl, openssl_end_date, utc  # noqa: E402
# The names and the version that the plugin, vexolt-cli and these tests share, which the build writes
# from cmake/SharedNames.cmake into a folder that ctest puts on PYTHONPATH.
from shared_names import CERTIFICATE_SCRATCH_FILE_NAME as SCRATCH  # noqa: E402
from shared_names import FILE_VERSION, GET_CERTIFICATE_METHOD  # noqa: E402

KEY_ORDER = ["chainCertBase64", "expirationTime", "privateKeyCertBase64", "rootCertBase64", "subject"]
# Sao Paulo, three hours west of UTC without daylight saving, by name and in POSIX form: the Windows C
# runtime reads the TZ variable itself and understands only the second (Wine's own clock follows both).
TIME_ZONES = ["UTC", "America/Sao_Paulo", "<-03>3"]
BAD_PASSWORD = ("BAD_PASSWORD", "Invalid password")
UNREADABLE_FILE = ("CERTIFICATE_ERROR", "Couldn't read the certificate file")
NOT_PKCS12 = ("CERTIFICATE_ERROR", "Couldn't embed the certificate")
UNREADABLE_EXPIRY = ("CERTIFICATE_ERROR", "Couldn't read the certificate's expiry date")
NO_PROVIDERS = ("CERTIFICATE_ERROR", "Couldn't load OpenSSL's default and legacy algorithms")
ACCENTED = "\u00e7\u00e3"  # "çã"


class Config:
    command = []
    openssl = None
    windows = False
    repeat = 1
    timeout = 60


class Bundles:
    """Every fixture, made once for the whole run (setUpModule)."""


WORK = None


def setUpModule():
    global WORK
    WORK = tempfile.mkdtemp(prefix="vexolt-test-")
    os.mkdir(os.path.join(WORK, "fixtures"))
    # The same files for every tree, made by the first of them in a folder the tests only read
    # (shared_fixtures.py); the release under test's openssl writes one of them.
    made = shared_fixtures.shared_files("plugin-table", make_bundles, os.path.join(WORK, "fixtures"),
                                        key=Config.openssl.encode())
    for name, value in vars(made).items():
        setattr(Bundles, name, value)


def make_bundles(directory):
    """Every fixture, in |directory|, with openssl's reading of those that open (Bundle.expected_fields)."""
    make = Fixtures(directory)
    rsa, ec = make.rsa_key, make.ec_key
    b = types.SimpleNamespace()

    person = make.self_signed(rsa, "/O=Empresa Ltda/OU=TI/CN=Maria da Concei\u00e7\u00e3o/OU=Suporte")
    b.rsa = Bundle(make.export(person, rsa, b"secret"), b"secret", "Maria da Concei\u00e7\u00e3o")
    b.ec = Bundle(make.export(make.self_signed(ec, "/CN=ec.example"), ec, b"secret"), b"secret", "ec.example")
    legacy_certificate = make.self_signed(rsa, "/CN=legacy.example")
    b.legacy = Bundle(make.export(legacy_certificate, rsa, b"secret", "-legacy"), b"secret", "legacy.example")
    extras = [make.self_signed(ec, "/CN=Extra One"), make.self_signed(rsa, "/CN=Extra Two")]
    extras_file = os.path.join(directory, "extras.pem")
    with open(extras_file, "wb") as file:
        for extra in extras:
            file.write(open(extra, "rb").read())
    b.chain = Bundle(
        make.export(make.self_signed(rsa, "/CN=leaf.example"), rsa, b"secret", "-certfile", extras_file),
        b"secret",
        "leaf.example",
        extra_certificates=[open(extra, "rb").read() for extra in extras],
    )
    plain = make.self_signed(rsa, "/CN=plain.example")
    b.empty_password = Bundle(make.export(plain, rsa, b""), b"", "plain.example")
    b.nul_password = Bundle(make.export(plain, rsa, b"ab"), b"ab", "plain.example")
    b.accented_openssl = Bundle(make.export(plain, rsa, ACCENTED.encode()), ACCENTED.encode(), "plain.example")
    b.accented_python = Bundle(
        make.python_bundle(rsa, plain, [], ACCENTED.encode()), ACCENTED.encode(), "plain.example"
    )
    b.crlf = Bundle(binary_bundle(make, rsa, plain), b"secret", "plain.example")
    # Integrity by PBMAC1 (RFC 9579), which newer exporters write: the OpenSSL release under test writes
    # it; the system's openssl, older, reads the contents back without checking that MAC.
    b.pbmac1 = Bundle(
        make.export(plain, rsa, b"secret", "-pbmac1_pbkdf2", command=Config.openssl),
        b"secret", "plain.example", read_options=["-nomacver"],
    )
    b.no_mac = Bundle(make.export(plain, rsa, b"secret", "-nomac"), b"secret", "plain.example")
    b.certificate_only = make.export(plain, None, b"secret", "-nokeys")
    b.mismatched_key = make.python_bundle(ec, None, [plain], b"secret")
    b.certificate_pem = plain
    b.certificate_der = os.path.join(directory, "plain.der")
    openssl("x509", "-in", plain, "-outform", "DER", "-out", b.certificate_der)

    # A UTF8String that is not UTF-8: OpenSSL refuses to decode the certificate. openssl itself will
    # not write such a bundle, so an unencrypted, MAC-less one is made and one byte changed afterwards;
    # the unchanged bundle is the control that shows the rest of it opens.
    control = make.crafted_certificate(der.name((der.COMMON_NAME, der.UTF8_STRING, b"ab#cd")), TIMES_UTC_2049)
    b.invalid_utf8_control = make.export(control, rsa, b"", "-keypbe", "NONE", "-certpbe", "NONE", "-nomac")
    data = open(b.invalid_utf8_control, "rb").read()
    assert data.count(b"ab#cd") == 1
    b.invalid_utf8 = os.path.join(directory, "invalid-utf8.pfx")
    with open(b.invalid_utf8, "wb") as file:
        file.write(data.replace(b"ab#cd", b"ab\xffcd"))

    b.names = [
        (label, make.crafted(der.name(*attributes), TIMES_UTC_2049, expected))
        for label, attributes, expected in NAME_CASES
    ]
    b.times = [
        (label, make.crafted(der.name((der.COMMON_NAME, der.UTF8_STRING, b"t")), not_after, "t", expiry))
        for label, not_after, expiry in TIME_CASES
    ]
    b.unreadable_times = [
        (label, make.crafted(der.name((der.COMMON_NAME, der.UTF8_STRING, b"t")), not_after, "t"))
        for label, not_after in UNREADABLE_TIMES
    ]
    b.undecodable_times = [
        (label, make.crafted(der.name((der.COMMON_NAME, der.UTF8_STRING, b"t")), not_after, "t"))
        for label, not_after in UNDECODABLE_TIMES
    ]
    for bundle in [b.rsa, b.ec, b.legacy, b.chain, b.empty_password, b.nul_password, b.accented_openssl,
                   b.accented_python, b.crlf, b.pbmac1, b.no_mac, *[bundle for _, bundle in b.names]]:
        bundle.expected_fields()
    return b


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


def binary_bundle(make, key, certificate):
    """A bundle whose bytes hold CR LF, a lone LF and Ctrl-Z (0x1A), which a text-mode write or read
    would change or cut short. Random salts make each try different."""
    for _ in range(5000):
        path = make.python_bundle(key, certificate, [], b"secret", stem="binary")
        data = open(path, "rb").read()
        lone_lf = any(data[i] == 0x0A and data[i - 1] != 0x0D for i in range(1, len(data)))
        if b"\r\n" in data and lone_lf and b"\x1a" in data:
            return path
        os.remove(path)
    raise RuntimeError("no bundle with CR LF, LF and 0x1A bytes after 5000 tries")


TIMES_UTC_2049 = (der.UTC_TIME, b"491231235959Z")

NAME_CASES = [
    # label, subject attributes (type, string tag, content bytes), expected "subject"
    ("no common name", [(der.ORGANIZATION, der.UTF8_STRING, b"Org")], ""),
    ("empty subject", [], ""),
    (
        "two common names: the later one",
        [(der.COMMON_NAME, der.UTF8_STRING, b"first"), (der.ORGANIZATION, der.UTF8_STRING, b"x"),
         (der.COMMON_NAME, der.UTF8_STRING, b"second")],
        "second",
    ),
    (
        "BMPString",
        [(der.COMMON_NAME, der.BMP_STRING, "Jo\u00e3o \u00dcn\u00efc\u00f8d\u00e9".encode("utf-16-be"))],
        "Jo\u00e3o \u00dcn\u00efc\u00f8d\u00e9",
    ),
    (
        "UTF8String with Portuguese accents",
        [(der.COMMON_NAME, der.UTF8_STRING, "Jo\u00e3o Concei\u00e7\u00e3o".encode())],
        "Jo\u00e3o Concei\u00e7\u00e3o",
    ),
    # OpenSSL reads T61String bytes as ISO 8859-1.
    ("T61String", [(der.COMMON_NAME, der.T61_STRING, b"Jos\xe9 Concei\xe7\xe3o")], "Jos\u00e9 Concei\u00e7\u00e3o"),
    (
        "UniversalString beyond the BMP",
        [(der.COMMON_NAME, der.UNIVERSAL_STRING, "A\u00e7\u00e3o \U0001f600".encode("utf-32-be"))],
        "A\u00e7\u00e3o \U0001f600",
    ),
    ("UTF8String with a NUL: the text before it", [(der.COMMON_NAME, der.UTF8_STRING, b"abc\x00def")], "abc"),
    ("PrintableString", [(der.COMMON_NAME, der.PRINTABLE_STRING, b"Plain Name")], "Plain Name"),
    # A name value may be any ASN.1 type; one that is no string does not convert, and reads as empty.
    (
        "a SEQUENCE that OpenSSL cannot convert",
        [(der.COMMON_NAME, der.SEQUENCE, der.tlv(der.UTF8_STRING, b"abc"))],
        "",
    ),
]

# A few times end to end, in every zone of TIME_ZONES: before and after 1970, the largest year, and an
# offset. The arithmetic itself (pivots, carries, leap days, fractions, offsets) is tabled in-process
# in asn1_time_test.cpp.
TIME_CASES = [
    # label, notAfter (tag, text), true seconds since the epoch by Python's calendar
    ("UTCTime 49 is 2049", (der.UTC_TIME, b"491231235959Z"), utc(2049, 12, 31, 23, 59, 59)),
    ("UTCTime 50 is 1950", (der.UTC_TIME, b"500101000000Z"), utc(1950, 1, 1)),
    ("GeneralizedTime 9999", (der.GENERALIZED_TIME, b"99991231235959Z"), utc(9999, 12, 31, 23, 59, 59)),
    ("offset east", (der.GENERALIZED_TIME, b"20300101000000+0300"), utc(2029, 12, 31, 21)),
]

UNREADABLE_TIMES = [
    ("letters in the month", (der.GENERALIZED_TIME, b"2030AB01000000Z")),
]


# UTCTime must state the seconds (RFC 5280); the OpenSSL release under test refuses to decode such a
# certificate at all, so its bundle does not open, like any bundle whose contents do not decode.
UNDECODABLE_TIMES = [
    ("UTCTime without seconds", (der.UTC_TIME, b"3001010000Z")),
    ("UTCTime without minutes", (der.UTC_TIME, b"30010100Z")),
]


def cli_path(path):
    """|path| as the CLI under test names files: Wine maps the whole Linux tree to drive Z:."""
    path = os.path.abspath(path)
    return "Z:" + path.replace("/", "\\") if Config.windows else path


class ServedCli:
    """One `vexolt-cli --serve` that answers calls one after another, each as a run of its own in the
    call's working folder would: the same exit status, the same bytes on standard output and standard
    error. Started when first asked, started again after it ended. Its standard error, which a
    request's own output does not go to, is kept in a file; what it holds new after a call belongs to
    that call."""

    def __init__(self):
        self.process = None

    def start(self):
        self.directory = tempfile.mkdtemp(prefix="vexolt-serve-")
        self.errors = tempfile.TemporaryFile()
        self.errors_read = 0
        self.process = subprocess.Popen(Config.command + ["--serve"], cwd=self.directory, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.errors, bufsize=0)
        os.set_blocking(self.process.stdin.fileno(), False)

    def new_errors(self):
        self.errors.seek(self.errors_read)
        data = self.errors.read()
        self.errors_read += len(data)
        return data

    def call(self, arguments, cwd=None):
        """A subprocess.CompletedProcess for the run of |arguments| in |cwd| (None: the server's own
        folder, a fresh one); subprocess.TimeoutExpired, the server ended, when no reply comes within
        Config.timeout. A server that ends during the call gives its own exit status and what it
        printed, as a program of its own that crashed would."""
        if self.process is None or self.process.poll() is not None:
            self.stop()
            self.start()
        arguments = list(arguments)
        command = self.process.args + arguments
        folder = cli_path(cwd).encode().hex().encode() if cwd is not None else b""
        request = folder + ("\n%d\n" % len(arguments)).encode() + b"".join(
            argument.encode().hex().encode() + b"\n" for argument in arguments)
        deadline = time.monotonic() + Config.timeout
        received = b""
        while True:
            reply = self.reply(received, command) if not request else None
            if reply:
                return reply
            remaining = deadline - time.monotonic()
            ready = select.select([self.process.stdout], [self.process.stdin] if request else [], [],
                                  max(remaining, 0))
            if not ready[0] and not ready[1]:
                errors = self.new_errors()
                self.kill()
                raise subprocess.TimeoutExpired(command, Config.timeout, received, errors)
            if ready[1]:
                try:
                    request = request[os.write(self.process.stdin.fileno(), request):]
                except BrokenPipeError:
                    request = b""
            if ready[0]:
                chunk = os.read(self.process.stdout.fileno(), 1 << 16)
                if not chunk:
                    # The server ended: this call's outcome is its own, with whatever it printed.
                    status = self.process.wait()
                    result = subprocess.CompletedProcess(command, status, received, self.new_errors())
                    self.stop()
                    return result
                received += chunk

    def reply(self, received, command):
        """The reply that |received| holds once it is whole, else None."""
        header, newline, rest = received.partition(b"\n")
        if not newline:
            return None
        fields = header.split(b" ")
        if len(fields) != 3 or not all(field.isdigit() for field in fields):
            self.kill()
            raise RuntimeError("vexolt-cli --serve: a reply's header is not STATUS STDOUT-LENGTH STDERR-LENGTH: %r"
                               % received[:200])
        status, output_length, errors_length = (int(field) for field in fields)
        if len(rest) < output_length + errors_length:
            return None
        if len(rest) > output_length + errors_length:
            self.kill()
            raise RuntimeError("vexolt-cli --serve: bytes beyond a reply: %r" % received[:200])
        return subprocess.CompletedProcess(command, status, rest[:output_length],
                                           rest[output_length:] + self.new_errors())

    def kill(self):
        self.process.kill()
        self.process.wait()
        self.stop()

    def stop(self):
        """Ends the server by the end of its input and gives its exit status and what it printed on
        standard error since the last call (None when none runs); a status other than 0 is told on
        standard error too."""
        if self.process is None:
            return None
        process, self.process = self.process, None
        if process.poll() is None:
            process.stdin.close()
            try:
                process.wait(timeout=Config.timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        errors = self.new_errors()
        if process.returncode != 0:
            print("vexolt-cli --serve ended with status %d: %s" % (process.returncode, errors.decode(errors="replace")),
                  file=sys.stderr)
        process.stdin.close()
        process.stdout.close()
        self.errors.close()
        shutil.rmtree(self.directory, ignore_errors=True)
        return process.returncode, errors


# The Windows build's calls that need no standard input or environment of their own go to one served
# process, which runs each in the call's working folder: each start of a Windows program under Wine
# costs more than most calls. The other builds start a process per call, which is cheap there and lets
# the sanitizers' leak check name the call that leaked.
SERVED = ServedCli()
atexit.register(SERVED.stop)


class CliTestCase(unittest.TestCase):
    def fresh_directory(self, prefix="cwd-"):
        return tempfile.mkdtemp(prefix=prefix, dir=WORK)

    def run_cli(self, arguments, cwd=None, stdin=b"", env=None, repeat=False, fresh=False):
        """A call of the CLI in |cwd|, or in a fresh working folder: a process of its own, or, in the
        Windows build, for a call that gives no environment or input and is not |fresh|, the served
        process."""
        arguments = (["--repeat", str(Config.repeat)] if repeat and Config.repeat > 1 else []) + list(arguments)
        served = Config.windows and not stdin and env is None and not fresh
        cwd = cwd or self.fresh_directory()

        def run():
            if served:
                return SERVED.call(arguments, cwd=cwd)
            return subprocess.run(
                Config.command + arguments,
                cwd=cwd,
                input=stdin,
                stdin=None if stdin is not None else subprocess.DEVNULL,
                capture_output=True,
                env=dict(os.environ, **(env or {})),
                timeout=Config.timeout,
            )

        return self.checked(run)

    def checked(self, run):
        """What |run|() gives, which must hold no sanitizer's report. A program that Wine did not start
        ends with status 1 having printed nothing, where vexolt-cli always prints a reply or a message:
        such a start is tried once more. (Without Wine's preloader, which scripts/deps.sh installs, about
        one start in 4,000 failed so.)"""
        result = run()
        if Config.windows and result.returncode == 1 and not result.stdout and not result.stderr:
            result = run()
        self.assertNotIn(b"Sanitizer", result.stderr, result.stderr.decode(errors="replace"))
        return result

    def password_file(self, password):
        handle, path = tempfile.mkstemp(suffix=".pass", dir=WORK)
        os.write(handle, password)
        os.close(handle)
        return path

    def get_certificate(self, bundle_path, password, cwd=None, env=None, method=None, fresh=False):
        """(exit status, printed JSON) of one call."""
        arguments = ["--password-file", cli_path(self.password_file(password))]
        if method is not None:
            arguments += ["--method", method]
        result = self.run_cli(arguments + [cli_path(bundle_path)], cwd=cwd, env=env, repeat=True, fresh=fresh)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1, result)
        return result.returncode, json.loads(lines[0])

    def send_message(self, message, cwd=None):
        """The reply's bytes to a raw channel message."""
        result = self.run_cli(["--message-hex", message.hex()], cwd=cwd, repeat=True)
        self.assertEqual(result.returncode, 0, result)
        return bytes.fromhex(result.stdout.decode().strip())

    def assert_fields(self, outcome, bundle):
        status, printed = outcome
        self.assertEqual(status, 0, printed)
        self.assertEqual(list(printed), ["result"])
        self.assertEqual(printed["result"], bundle.expected_fields())
        self.assertEqual(list(printed["result"]), KEY_ORDER)

    def assert_error(self, outcome, error):
        status, printed = outcome
        self.assertEqual(printed, {"error": {"code": error[0], "message": error[1], "details": None}})
        self.assertEqual(status, 2)

    def assert_scratch(self, directory, data):
        with open(os.path.join(directory, SCRATCH), "rb") as file:
            self.assertEqual(file.read(), data)

    def assert_no_scratch(self, directory):
        self.assertFalse(os.path.lexists(os.path.join(directory, SCRATCH)))


class BundleFieldsTest(CliTestCase):
    """Five fields that agree with openssl's own reading of the bundle."""

    def test_bundles_open_with_their_password(self):
        b = Bundles
        cases = [
            ("RSA key, extra OU and O entries", b.rsa, b.rsa.password),
            ("EC key", b.ec, b.ec.password),
            ("legacy RC2-40 / 3DES encryption", b.legacy, b.legacy.password),
            ("two extra certificates, in the bundle's order", b.chain, b.chain.password),
            ("empty password sent as empty text", b.empty_password, b""),
            ("password cut at its NUL", b.nul_password, b"ab\x00cd"),
            ("UTF-8 password, openssl", b.accented_openssl, ACCENTED.encode()),
            ("UTF-8 password, python3-cryptography", b.accented_python, ACCENTED.encode()),
            ("bytes CR LF, LF and 0x1A read back unchanged", b.crlf, b.crlf.password),
            ("PBMAC1 integrity check", b.pbmac1, b"secret"),
            ("no MAC, contents encrypted with a non-empty password", b.no_mac, b"secret"),
        ]
        for label, bundle, password in cases:
            with self.subTest(label):
                directory = self.fresh_directory()
                self.assert_fields(self.get_certificate(bundle.path, password, cwd=directory), bundle)
                self.assert_no_scratch(directory)

    def test_chain_holds_three_blocks_leaf_first(self):
        fields = self.get_certificate(Bundles.chain.path, b"secret")[1]["result"]
        self.assertEqual(fields["chainCertBase64"].count("-----BEGIN CERTIFICATE-----"), 3)
        self.assertTrue(fields["chainCertBase64"].startswith(fields["rootCertBase64"]))

    def test_private_key_is_unencrypted_and_matches_the_certificate(self):
        fields = self.get_certificate(Bundles.rsa.path, b"secret")[1]["result"]
        self.assertTrue(fields["privateKeyCertBase64"].startswith("-----BEGIN PRIVATE KEY-----\n"))
        directory = self.fresh_directory()
        key_path = os.path.join(directory, "key.pem")
        with open(key_path, "w") as file:
            file.write(fields["privateKeyCertBase64"])
        certificate_path = os.path.join(directory, "certificate.pem")
        with open(certificate_path, "w") as file:
            file.write(Bundles.rsa.expected_fields()["rootCertBase64"])
        certificate_key = openssl("x509", "-noout", "-pubkey", "-in", certificate_path)
        self.assertEqual(openssl("pkey", "-pubout", "-in", key_path, "-passin", "pass:"), certificate_key)

    def test_common_names(self):
        for label, bundle in Bundles.names:
            with self.subTest(label):
                self.assert_fields(self.get_certificate(bundle.path, bundle.password), bundle)

    def test_expiry_is_the_true_instant_in_any_time_zone(self):
        for label, bundle in Bundles.times:
            with self.subTest(label, check="openssl x509 agrees with Python where it reads the time"):
                self.assertIn(openssl_end_date(bundle.certificate), (None, bundle.expiry))
            for zone in TIME_ZONES:
                with self.subTest(label, zone=zone):
                    status, printed = self.get_certificate(bundle.path, bundle.password, env={"TZ": zone})
                    self.assertEqual(status, 0, printed)
                    self.assertEqual(printed["result"]["expirationTime"], str(bundle.expiry))

    def test_unreadable_expiry_is_an_error(self):
        for label, bundle in Bundles.unreadable_times:
            with self.subTest(label):
                directory = self.fresh_directory()
                self.assert_error(self.get_certificate(bundle.path, bundle.password, cwd=directory), UNREADABLE_EXPIRY)
                self.assert_scratch(directory, bundle.data)


class ErrorRepliesTest(CliTestCase):
    def test_bundles_that_do_not_open(self):
        b = Bundles
        cases = [
            ("wrong password", b.rsa.path, b"Secret"),
            ("password that its NUL cuts to a wrong one", b.nul_password.path, b"a\x00b"),
            ("certificate without a key", b.certificate_only, b"secret"),
            ("key that matches no certificate", b.mismatched_key, b"secret"),
            ("common name that is not UTF-8", b.invalid_utf8, b""),
            ("PBMAC1 integrity check, wrong password", b.pbmac1.path, b"Secret"),
            ("no MAC, wrong password", b.no_mac.path, b"Secret"),
        ]
        for label, path, password in cases:
            with self.subTest(label):
                directory = self.fresh_directory()
                self.assert_error(self.get_certificate(path, password, cwd=directory), BAD_PASSWORD)
                with open(path, "rb") as file:
                    self.assert_scratch(directory, file.read())

    def test_algorithms_that_do_not_load_are_reported(self):
        # OpenSSL looks for its legacy provider module in OPENSSL_MODULES; an empty folder has none.
        modules = self.fresh_directory(prefix="no-modules-")
        # The release under test may have its legacy provider built into libcrypto (both of our builds
        # do): then no folder can take it away. Its own openssl command tells.
        if Config.windows or subprocess.run([Config.openssl, "list", "-providers", "-provider", "legacy"],
                                            env={**os.environ, "OPENSSL_MODULES": modules},
                                            capture_output=True).returncode == 0:
            self.skipTest("the release under test has its legacy algorithms built in")
        for label, bundle in [("AES bundle", Bundles.ec), ("legacy bundle", Bundles.legacy)]:
            with self.subTest(label):
                outcome = self.get_certificate(bundle.path, bundle.password, env={"OPENSSL_MODULES": modules})
                self.assert_error(outcome, NO_PROVIDERS)

    def test_certificate_that_the_release_does_not_decode(self):
        for label, bundle in Bundles.undecodable_times:
            with self.subTest(label):
                with self.assertRaisesRegex(RuntimeError, "Could not find certificate"):
                    openssl("x509", "-noout", "-in", bundle.certificate, command=Config.openssl)
                directory = self.fresh_directory()
                self.assert_error(self.get_certificate(bundle.path, bundle.password, cwd=directory), BAD_PASSWORD)
                self.assert_scratch(directory, bundle.data)

    def test_control_for_the_invalid_utf8_bundle_opens(self):
        status, printed = self.get_certificate(Bundles.invalid_utf8_control, b"")
        self.assertEqual(status, 0, printed)
        self.assertEqual(printed["result"]["subject"], "ab#cd")

    def test_inputs_that_are_not_pkcs12(self):
        rsa_data = Bundles.rsa.data
        cases = [
            ("empty", b""),
            ("truncated bundle", rsa_data[: len(rsa_data) // 2]),
            ("PEM certificate", open(Bundles.certificate_pem, "rb").read()),
            ("bare DER certificate", open(Bundles.certificate_der, "rb").read()),
            ("CR LF, LF, CR, Ctrl-Z and NUL bytes", b"\r\n\n\r\x1a\x00\r\n\xff\x0a\x0d"),
        ]
        for label, data in cases:
            with self.subTest(label):
                bundle_path = os.path.join(self.fresh_directory(prefix="input-"), "input.bin")
                with open(bundle_path, "wb") as file:
                    file.write(data)
                directory = self.fresh_directory()
                self.assert_error(self.get_certificate(bundle_path, b"secret", cwd=directory), NOT_PKCS12)
                self.assert_scratch(directory, data)

    def test_next_request_is_served_after_an_error(self):
        directory = self.fresh_directory()
        self.assert_error(self.get_certificate(Bundles.rsa.path, b"wrong", cwd=directory), BAD_PASSWORD)
        self.assert_fields(self.get_certificate(Bundles.ec.path, b"secret", cwd=directory), Bundles.ec)
        self.assert_no_scratch(directory)


class ScratchFileTest(CliTestCase):
    def test_older_scratch_file_is_replaced_then_removed(self):
        directory = self.fresh_directory()
        with open(os.path.join(directory, SCRATCH), "wb") as file:
            file.write(Bundles.rsa.data)
        self.assert_fields(self.get_certificate(Bundles.ec.path, b"secret", cwd=directory), Bundles.ec)
        self.assert_no_scratch(directory)

    def test_working_directory_with_non_ascii_characters(self):
        directory = self.fresh_directory(prefix="pasta \u00e7\u00e3\u00e9 \u65e5\u672c-")
        # The folder's name is the subject: a process started there, not a request that names it.
        self.assert_fields(self.get_certificate(Bundles.rsa.path, b"secret", cwd=directory, fresh=True), Bundles.rsa)
        self.assert_no_scratch(directory)
        self.assert_error(self.get_certificate(Bundles.rsa.path, b"nope", cwd=directory, fresh=True), BAD_PASSWORD)
        self.assert_scratch(directory, Bundles.rsa.data)

    def test_bundle_path_from_the_root_with_forward_slashes(self):
        # Under Wine the working directory lies on drive Z:, whose root is the Linux root.
        path = os.path.abspath(Bundles.rsa.path)
        self.assertTrue(path.startswith("/"))
        result = self.run_cli(["--password-file", cli_path(self.password_file(b"secret")), path])
        self.assertEqual(result.returncode, 0, result)

    def test_bundle_path_with_non_ascii_characters(self):
        path = os.path.join(self.fresh_directory(prefix="certificados-"), "certificado Jo\u00e3o \u00e7\u00e3.pfx")
        shutil.copyfile(Bundles.rsa.path, path)
        self.assert_fields(self.get_certificate(path, b"secret"), Bundle(path, b"secret", Bundles.rsa.subject))

    def test_scratch_write_that_fails_on_write(self):
        # /dev/full opens, but every write to it fails with "no space left".
        directory = self.fresh_directory()
        os.symlink("/dev/full", os.path.join(directory, SCRATCH))
        self.assert_error(self.get_certificate(Bundles.rsa.path, b"secret", cwd=directory), UNREADABLE_FILE)

    def test_scratch_write_that_fails_while_an_older_file_is_readable(self):
        # An immutable file stops even root from writing, while it still reads.
        directory = self.fresh_directory()
        older = os.path.join(directory, SCRATCH)
        with open(older, "wb") as file:
            file.write(Bundles.rsa.data)
        with immutable(self, older):
            self.assert_error(self.get_certificate(Bundles.ec.path, b"secret", cwd=directory), UNREADABLE_FILE)
        self.assert_scratch(directory, Bundles.rsa.data)

    def test_working_directory_that_cannot_take_a_file(self):
        directory = self.fresh_directory()
        with immutable(self, directory):
            # The folder itself is the subject: a process started in it, as the application is.
            self.assert_error(self.get_certificate(Bundles.rsa.path, b"secret", cwd=directory, fresh=True),
                              UNREADABLE_FILE)
        self.assert_no_scratch(directory)


class immutable:
    """Sets the immutable attribute for the duration of a with block; skips the test where the file
    system or the privileges do not allow it."""

    def __init__(self, test, path):
        self.test = test
        self.path = path

    def __enter__(self):
        result = subprocess.run(["chattr", "+i", self.path], capture_output=True)
        if result.returncode != 0:
            self.test.skipTest("chattr +i is not possible here: " + result.stderr.decode(errors="replace"))

    def __exit__(self, *exception):
        subprocess.run(["chattr", "-i", self.path], check=True)


class ChannelTest(CliTestCase):
    """Raw messages on "vexolt", encoded and decoded by the tests' own codec."""

    def call(self, arguments, method=GET_CERTIFICATE_METHOD, cwd=None):
        return self.send_message(codec.encode_method_call(method, arguments), cwd=cwd)

    def test_reply_map_is_in_key_order_on_the_wire(self):
        arguments = codec.Map(
            [("password", "secret"), ("extra", 1), (7, "seven"), ("certificate", Bundles.rsa.data)]
        )
        kind, fields = codec.decode_envelope(self.call(arguments))
        self.assertEqual(kind, "success")
        self.assertEqual([key for key, _ in fields], KEY_ORDER)
        self.assertEqual(dict(fields), Bundles.rsa.expected_fields())

    def test_bad_arguments(self):
        data = Bundles.rsa.data
        cases = [
            ("no arguments", None),
            ("a list", [data, "secret"]),
            ("a string", "secret"),
            ("no certificate", {"password": "secret"}),
            ("certificate as a string", {"certificate": "abc", "password": "secret"}),
            ("certificate as an Int32List", {"certificate": codec.Int32List([1, 2]), "password": "secret"}),
            ("no password", {"certificate": data}),
            ("password as bytes", {"certificate": data, "password": b"secret"}),
            ("password as an integer", {"certificate": data, "password": 5}),
            ("password null", {"certificate": data, "password": None}),
            ("only an integer key", codec.Map([(1, data)])),
            ("keys that are byte lists", codec.Map([(b"certificate", data), (b"password", "secret")])),
        ]
        for label, arguments in cases:
            with self.subTest(label):
                directory = self.fresh_directory()
                sentinel = os.path.join(directory, SCRATCH)
                with open(sentinel, "wb") as file:
                    file.write(b"left by an earlier request")
                os.utime(sentinel, ns=(1_000_000_000, 1_000_000_000))
                kind, code, message, details = codec.decode_envelope(self.call(arguments, cwd=directory))
                self.assertEqual((kind, code, details), ("error", "BAD_ARGUMENTS", None))
                self.assertIn('"certificate"', message)
                self.assertIn('"password"', message)
                self.assert_scratch(directory, b"left by an earlier request")
                self.assertEqual(os.stat(sentinel).st_mtime_ns, 1_000_000_000)

    def test_other_method_names_are_not_implemented(self):
        method = GET_CERTIFICATE_METHOD
        for name in [method[0].upper() + method[1:], method.lower(), method + " ", "", method + "s"]:
            with self.subTest(repr(name)):
                self.assertEqual(self.call({"certificate": b"", "password": ""}, method=name), b"")
                status, printed = self.get_certificate(Bundles.rsa.path, b"secret", method=name)
                self.assertEqual((status, printed), (3, {"notImplemented": True}))

    def test_messages_that_are_not_method_calls_get_an_empty_reply(self):
        for message in [b"", b"\xff", b"\x07\x05getC", codec.encode(1, None)]:
            with self.subTest(message.hex()):
                self.assertEqual(self.send_message(message), b"")


class CommandLineTest(CliTestCase):
    def test_help_names_every_option(self):
        result = self.run_cli(["--help"])
        self.assertEqual(result.returncode, 0)
        for option in [b"--password-file", b"--password-stdin", b"--method", b"--repeat", b"--message-hex", b"BUNDLE"]:
            self.assertIn(option, result.stdout)

    def test_version_names_the_program_and_the_openssl_release(self):
        # The product's version as the build declares it; the release of the OpenSSL command line built
        # from the same source as the library under test.
        release = openssl("version", command=Config.openssl).decode().split(" (Library:")[0]
        self.assertRegex(release, r"^OpenSSL 3\.5\.")
        result = self.run_cli(["--version"])
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stdout.decode().splitlines(), ["vexolt-cli " + FILE_VERSION, release])

    def test_usage_and_file_problems(self):
        bundle = cli_path(Bundles.rsa.path)
        password = cli_path(self.password_file(b"secret"))
        missing = cli_path(os.path.join(WORK, "missing.pfx"))
        cases = [
            ("nothing", []),
            ("missing bundle", [missing]),
            ("bundle is a directory", [cli_path(WORK)]),
            ("missing password file", ["--password-file", missing, bundle]),
            ("two password sources", ["--password-file", password, "--password-stdin", bundle]),
            ("message and bundle", ["--message-hex", "00", bundle]),
            ("odd hex", ["--message-hex", "abc"]),
            ("not hex", ["--message-hex", "zz"]),
            ("repeat 0", ["--repeat", "0", bundle]),
            ("unknown option", ["--password", "secret", bundle]),
        ]
        for label, arguments in cases:
            with self.subTest(label):
                result = self.run_cli(arguments)
                self.assertEqual(result.returncode, 1, result)
                self.assertEqual(result.stdout, b"")
                self.assertNotEqual(result.stderr.strip(), b"")

    def test_password_sources(self):
        bundle = cli_path(Bundles.rsa.path)
        cases = [
            ("file with LF", ["--password-file"], b"secret\n", 0),
            ("file with CR LF", ["--password-file"], b"secret\r\n", 0),
            ("file without a line end", ["--password-file"], b"secret", 0),
            ("file with two LF: one is removed", ["--password-file"], b"secret\n\n", 2),
            ("file with a lone CR", ["--password-file"], b"secret\r", 2),
            ("standard input with CR LF", ["--password-stdin"], b"secret\r\n", 0),
            ("standard input with two LF", ["--password-stdin"], b"secret\n\n", 2),
        ]
        for label, option, password, status in cases:
            with self.subTest(label):
                if option == ["--password-file"]:
                    result = self.run_cli(option + [cli_path(self.password_file(password)), bundle])
                else:
                    result = self.run_cli(option + [bundle], stdin=password)
                self.assertEqual(result.returncode, status, result)

    def test_no_terminal_and_no_option_means_the_empty_password(self):
        for bundle, status in [(Bundles.empty_password, 0), (Bundles.rsa, 2)]:
            with self.subTest(bundle.subject):
                result = self.run_cli([cli_path(bundle.path)], stdin=None)
                self.assertEqual(result.returncode, status, result)

    def test_repeat_prints_the_last_reply_only(self):
        for password, status in [(b"secret", 0), (b"wrong", 2)]:
            with self.subTest(password):
                result = self.run_cli(
                    ["--repeat", "3", "--password-file", cli_path(self.password_file(password)),
                     cli_path(Bundles.rsa.path)]
                )
                self.assertEqual(result.returncode, status)
                self.assertEqual(len(result.stdout.splitlines()), 1)

    def test_terminal_prompt_does_not_echo(self):
        if Config.windows:
            self.skipTest("the console prompt is not driven under Wine")
        controller, terminal = pty.openpty()
        try:
            process = subprocess.Popen(
                Config.command + [cli_path(Bundles.rsa.path)],
                stdin=terminal,
                stdout=subprocess.PIPE,
                stderr=subprocess.PIPE,
                cwd=self.fresh_directory(),
            )
            prompt = b""
            while b"Password:" not in prompt:
                ready, _, _ = select.select([process.stderr], [], [], Config.timeout)
                self.assertTrue(ready, "no prompt")
                chunk = os.read(process.stderr.fileno(), 100)
                self.assertTrue(chunk, "no prompt")
                prompt += chunk
            os.write(controller, b"secret\n")
            stdout, _ = process.communicate(timeout=Config.timeout)
            self.assertEqual(process.returncode, 0, stdout)
            self.assertEqual(json.loads(stdout)["result"]["subject"], Bundles.rsa.subject)
            shown = b""
            while select.select([controller], [], [], 0.2)[0]:
                shown += os.read(controller, 1000)
            self.assertNotIn(b"secret", shown)
            self.assertTrue(termios.tcgetattr(terminal)[3] & termios.ECHO, "echo not restored")
        finally:
            os.close(controller)
            os.close(terminal)


class CountingResult(unittest.TextTestResult):
    """Counts every subtest as a test of its own for the closing line."""

    passed = 0
    failed = 0
    with_subtests = set()

    def addSuccess(self, test):
        super().addSuccess(test)
        if test.id() not in CountingResult.with_subtests:
            CountingResult.passed += 1

    def addFailure(self, test, error):
        super().addFailure(test, error)
        CountingResult.failed += 1

    def addError(self, test, error):
        super().addError(test, error)
        CountingResult.failed += 1

    def addSubTest(self, test, subtest, outcome):
        super().addSubTest(test, subtest, outcome)
        CountingResult.with_subtests.add(test.id())
        if outcome is None:
            CountingResult.passed += 1
        else:
            CountingResult.failed += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", help="program that runs the CLI (for example scripts/wine-exec.sh)")
    parser.add_argument("--windows", action="store_true", help="the CLI is a Windows program")
    parser.add_argument("--repeat", type=int, default=1, help="make each plugin call N times")
    parser.add_argument("--timeout", type=int, default=60, help="seconds allowed for one CLI run")
    parser.add_argument("--openssl", required=True,
                        help="command line of the OpenSSL release the CLI runs on (writes PBMAC1 bundles)")
    parser.add_argument("cli", help="the vexolt-cli program")
    options, rest = parser.parse_known_args()
    Config.command = [os.path.abspath(program) for program in [options.runner, options.cli] if program]
    Config.windows = options.windows
    Config.repeat = options.repeat
    Config.timeout = options.timeout
    Config.openssl = os.path.abspath(options.openssl)
    program = unittest.main(argv=[sys.argv[0]] + rest, testRunner=unittest.TextTestRunner(
        resultclass=CountingResult, verbosity=2), exit=False)
    SERVED.stop()
    skipped = len(program.result.skipped)
    print("%d passed, %d failed" % (CountingResult.passed, CountingResult.failed)
          + (" (%d skipped)" % skipped if skipped else ""))
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
