#!/usr/bin/env python3
"""The certificate plugin's "listCertificates" and "signWithCertificate" under Wine, against a personal
store (CurrentUser\\MY) filled by store_fixture.exe in a Wine prefix of this test's own (a copy of the
session's template, TORQUENIX_WINE_TEMPLATE, so that nothing leaks into other tests' stores). Wine's crypt32 and rsaenh
run the CryptoAPI path; Wine 8 cannot give a CNG key for a store certificate, so the NCrypt path is not
run here.

Keys and certificates are made by the openssl command; what the plugin says is compared with what openssl
says of the same files (x509 -fingerprint -sha1, -serial, -subject, -issuer, -startdate, -enddate, the PEM
text) and every signature is checked by openssl dgst -verify.

    test_certificate_store.py --openssl OPENSSL --work FOLDER --fixture store_fixture.exe
                              --cli vexolt-cli.exe --program TORQUENIX.exe [unittest options]
"""

import argparse
import base64
import calendar
import datetime
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "installer", "test"))

from installer_test import copy_prefix, wine_environment  # noqa: E402

ALGORITHMS = ["SHA1withRSA", "SHA256withRSA", "SHA384withRSA", "SHA512withRSA"]
AES_PROVIDER = "Microsoft Enhanced RSA and AES Cryptographic Provider"
FULL_PROVIDER = "Microsoft Enhanced Cryptographic Provider v1.0"
# What the stand-in application signs with STANDIN_SIGN_WITH (platform/dart_app/store_view.h).
STANDIN_SIGNED_TEXT = "TORQUENIX: texto de teste assinado com um certificado do Windows.".encode()
# Every Wine program started gets this long: a start now and then hangs under load.
WINE_TIMEOUT_S = 120
# The stand-in application writes its report within seconds of the window's start; this leaves room for
# a loaded machine's slowest Wine start.
REPORT_WAIT_S = 120


class Config:
    openssl = None
    work = None
    fixture = None
    cli = None
    program = None


class Fixture:
    """One certificate of the store, with what openssl says of it."""

    def __init__(self, name, pem, key=None, container=None, provider=None, pvk=None, bits=None, key_spec=None):
        self.name, self.pem, self.key, self.container, self.provider, self.pvk = name, pem, key, container, provider, pvk
        self.bits, self.key_spec = bits, key_spec
        self.der = pem[:-4] + ".der"
        openssl("x509", "-in", pem, "-outform", "DER", "-out", self.der)
        self.public_key = pem[:-4] + ".pub.pem"
        openssl("x509", "-in", pem, "-pubkey", "-noout", "-out", self.public_key)
        self.expected = expected_entry(pem, container is not None,
                                       {"aes": AES_PROVIDER, "full": FULL_PROVIDER}.get(provider))
        self.thumbprint = self.expected["thumbprint"]

    def manifest_line(self):
        return "|".join(windows_path(field) if field and os.path.isabs(field) else (field or "")
                        for field in (self.der, self.pvk, self.container, self.provider, self.key_spec))


def openssl(*arguments):
    result = subprocess.run([Config.openssl, *arguments], capture_output=True,
                            env=dict(os.environ, OPENSSL_CONF=os.path.join(Config.work, "openssl.cnf")))
    if result.returncode != 0:
        raise RuntimeError("openssl %r: %s" % (arguments, result.stderr.decode(errors="replace")))
    return result.stdout


def verifies(algorithm, public_key, signature, data_path, work):
    signature_path = os.path.join(work, "signature.bin")
    with open(signature_path, "wb") as file:
        file.write(signature)
    digest = "-" + algorithm.split("with")[0].lower()
    result = subprocess.run([Config.openssl, "dgst", digest, "-verify", public_key, "-signature", signature_path,
                             data_path], capture_output=True)
    return result.returncode == 0 and b"Verified OK" in result.stdout


def openssl_seconds(text):
    when = datetime.datetime.strptime(text, "%b %d %H:%M:%S %Y GMT")
    return calendar.timegm(when.timetuple())


def expected_entry(pem, has_key, provider):
    """The listCertificates entry for the certificate in |pem|, from openssl's reading of it."""
    lines = openssl("x509", "-in", pem, "-noout", "-fingerprint", "-sha1", "-serial", "-startdate", "-enddate",
                    "-subject", "-issuer", "-nameopt", "utf8,sep_multiline,sname").decode().splitlines()
    fields, names, current = {}, {}, None
    for line in lines:
        if line.startswith("    "):
            key, _, value = line.strip().partition("=")
            names.setdefault(current, {})[key] = value
        else:
            key, _, value = line.partition("=")
            current = key
            fields[key] = value
    entry = {
        "subject": names.get("subject", {}).get("CN", ""),
        "issuer": names.get("issuer", {}).get("CN", ""),
        "serialNumber": fields["serial"],
        "thumbprint": fields["sha1 Fingerprint"].replace(":", ""),
        "notBefore": str(openssl_seconds(fields["notBefore"])),
        "expirationTime": str(openssl_seconds(fields["notAfter"])),
        "rootCertBase64": openssl("x509", "-in", pem).decode(),
        "hasPrivateKey": has_key,
    }
    if provider:
        entry["keyProvider"] = provider
    return dict(sorted(entry.items()))


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Prefix:
    """A Wine prefix of this test's own, copied from the template."""

    def __init__(self, name):
        self.path = os.path.join(Config.work, name)
        shutil.rmtree(self.path, ignore_errors=True)
        copy_prefix(pathlib.Path(self.path))
        self.env = wine_environment(self.path)
        # The loader's errors only: they name a DLL that failed to initialise as a program started
        # (Wine's exit code is then 66, the low byte of STATUS_DLL_INIT_FAILED, and without them
        # nothing is printed), and a program that starts prints none.
        self.env["WINEDEBUG"] = "-all,err+module"
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=WINE_TIMEOUT_S)

    def run(self, *command, env=None):
        environment = dict(self.env, **(env or {}))

        # Into files, not pipes: the services that the first program of a prefix starts inherit its
        # output and keep a pipe open after the program has ended.
        def start():
            with tempfile.TemporaryFile(dir=Config.work) as out, tempfile.TemporaryFile(dir=Config.work) as err:
                status = subprocess.run(["wine", *map(str, command)], env=environment, cwd=Config.work,
                                        stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                        timeout=WINE_TIMEOUT_S).returncode
                out.seek(0)
                err.seek(0)
                return subprocess.CompletedProcess(command, status, out.read(), err.read())

        # Now and then Wine fails to start a program at all (status 1, nothing printed), or hangs as it
        # starts: such a start is tried once more.
        try:
            result = start()
        except subprocess.TimeoutExpired:
            return start()
        if result.returncode == 1 and not result.stdout and not result.stderr:
            result = start()
        return result

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL, timeout=WINE_TIMEOUT_S)


class Store:
    """The filled prefix and its fixtures, made once (setUpModule)."""

    prefix = None
    empty = None
    keyed = []
    fixtures = {}
    outsider = None
    data = None


def make_key(name, bits):
    path = os.path.join(Config.work, name + ".key")
    openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:%d" % bits, "-out", path)
    pvk = os.path.join(Config.work, name + ".pvk")
    openssl("rsa", "-in", path, "-outform", "PVK", "-pvk-none", "-out", pvk)
    return path, pvk


def issued(name, key, subject, serial, ca, ca_key, *validity):
    request = os.path.join(Config.work, name + ".csr")
    openssl("req", "-new", "-utf8", "-key", key, "-subj", subject, "-out", request)
    pem = os.path.join(Config.work, name + ".pem")
    openssl("x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-set_serial", serial, "-out", pem,
            *(validity or ("-days", "365")))
    return pem


def setUpWork():
    """An empty work folder, with the configuration file openssl req needs (this openssl has none)."""
    shutil.rmtree(Config.work, ignore_errors=True)
    os.makedirs(Config.work)
    with open(os.path.join(Config.work, "openssl.cnf"), "w") as file:
        file.write("[req]\ndistinguished_name = dn\n[dn]\n")


def setUpModule():
    setUpWork()
    ca_key, _ = make_key("ca", 2048)
    ca = os.path.join(Config.work, "ca.pem")
    openssl("req", "-new", "-x509", "-utf8", "-key", ca_key, "-subj", "/O=Autoridade de Teste/CN=AC Teste Raiz",
            "-days", "3650", "-set_serial", "0x01", "-out", ca)
    fixtures = [Fixture("ca", ca)]

    def keyed(name, bits, subject, serial, provider, *validity, key_spec=None):
        key, pvk = make_key(name, bits)
        pem = issued(name, key, subject, serial, ca, ca_key, *validity)
        return Fixture(name, pem, key, "torquenix-teste-" + name, provider, pvk, bits, key_spec)

    Store.keyed = [
        keyed("um", 2048, "/O=Empresa Ltda/CN=Maria da Concei\u00e7\u00e3o/OU=Fiscal", "0x80a1b2c3d4e5f60718", "aes"),
        # Where keys imported long ago live: the older enhanced provider, which knows no SHA-2 hash.
        keyed("dois", 2048, "/CN=Jo\u00e3o da Silva", "0x0102", "full"),
        keyed("quatro", 4096, "/CN=Empresa Exemplo 4096", "123456789", "aes"),
        keyed("vencido", 2048, "/CN=Certificado Vencido", "0x7f", "aes",
              "-not_before", "20190101000000Z", "-not_after", "20210101000000Z"),
    ]
    fixtures += Store.keyed
    # Too short for a SHA-512 signature (PKCS#1 v1.5 needs 94 bytes, the modulus has 64): SIGNING_ERROR.
    fixtures.append(keyed("curto", 512, "/CN=Chave Curta", "0x55", "aes"))
    # The property names the container's signature key, which is not there (its key is the exchange
    # key): the container opens, the provider refuses to sign, SIGNING_ERROR with its code.
    fixtures.append(keyed("especie", 2048, "/CN=Especie Errada", "0x59", "aes", key_spec="signature"))
    # A key property that names a container that is not there, as for a token that is not plugged in.
    absent_key, _ = make_key("ausente", 2048)
    fixtures.append(Fixture("ausente", issued("ausente", absent_key, "/CN=Chave Ausente", "0x56", ca, ca_key),
                            container="torquenix-teste-ausente", provider="aes"))
    ec_key = os.path.join(Config.work, "ec.key")
    openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", ec_key)
    fixtures.append(Fixture("ec", issued("ec", ec_key, "/CN=Chave EC", "0x57", ca, ca_key),
                            container="torquenix-teste-ec", provider="aes"))
    Store.fixtures = {fixture.name: fixture for fixture in fixtures}

    outsider_key, _ = make_key("fora", 2048)
    Store.outsider = Fixture("fora", issued("fora", outsider_key, "/CN=Fora do Repositorio", "0x58", ca, ca_key))

    manifest = os.path.join(Config.work, "manifest.txt")
    with open(manifest, "w") as file:
        for fixture in fixtures:
            file.write(fixture.manifest_line() + "\n")
    Store.data = os.path.join(Config.work, "data.bin")
    with open(Store.data, "wb") as file:
        file.write(os.urandom(3000))

    Store.prefix = Prefix("prefix")
    filled = Store.prefix.run(Config.fixture, windows_path(manifest))
    if filled.returncode != 0:
        raise RuntimeError("store_fixture: %s" % filled.stderr.decode(errors="replace"))


def tearDownModule():
    for prefix in (Store.prefix, Store.empty):
        if prefix:
            prefix.close()


class StoreTestCase(unittest.TestCase):
    def cli(self, *arguments, prefix=None, env=None):
        """(exit status, printed JSON) of vexolt-cli in |prefix| (the filled one unless told)."""
        result = (prefix or Store.prefix).run(Config.cli, *arguments, env=env)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1, result)
        return result.returncode, json.loads(lines[0]), result.stderr

    def sign(self, fixture, algorithm, data_path=None, thumbprint=None, prefix=None):
        return self.cli("--sign-with", thumbprint or fixture.thumbprint, "--algorithm", algorithm, "--data-file",
                        windows_path(data_path or Store.data), prefix=prefix)[:2]

    def signature(self, fixture, algorithm, data_path=None, thumbprint=None):
        status, printed = self.sign(fixture, algorithm, data_path, thumbprint)
        self.assertEqual(status, 0, printed)
        return base64.b64decode(printed["result"], validate=True)

    def assert_error(self, outcome, code):
        status, printed = outcome[:2]
        self.assertEqual(status, 2, printed)
        self.assertEqual(set(printed), {"error"})
        self.assertEqual(printed["error"]["code"], code, printed)
        self.assertTrue(printed["error"]["message"])
        self.assertIsNone(printed["error"]["details"])
        return printed["error"]["message"]


class ListTest(StoreTestCase):
    def test_every_certificate_with_openssls_fields(self):
        status, printed, _ = self.cli("--list-store")
        self.assertEqual(status, 0, printed)
        listed = printed["result"]
        expected = {fixture.thumbprint: fixture.expected for fixture in Store.fixtures.values()}
        self.assertEqual(sorted(entry["thumbprint"] for entry in listed), sorted(expected))
        for entry in listed:
            with self.subTest(entry["subject"]):
                self.assertEqual(entry, expected[entry["thumbprint"]])
                self.assertEqual(list(entry), sorted(entry), "the map's keys in order")


class SignTest(StoreTestCase):
    def test_every_algorithm_with_every_key_verifies_with_that_certificate_only(self):
        for fixture in Store.keyed:
            for algorithm in ALGORITHMS:
                with self.subTest(key=fixture.name, algorithm=algorithm):
                    signature = self.signature(fixture, algorithm)
                    self.assertEqual(len(signature), fixture.bits // 8)
                    for other in Store.keyed:
                        self.assertEqual(verifies(algorithm, other.public_key, signature, Store.data, Config.work),
                                         other is fixture, "verified with %s's key" % other.name)

    def test_repeated_signatures_are_equal_and_either_case_finds_the_certificate(self):
        fixture = Store.fixtures["um"]
        first = self.signature(fixture, "SHA256withRSA")
        self.assertEqual(self.signature(fixture, "SHA256withRSA"), first)
        self.assertEqual(self.signature(fixture, "SHA256withRSA", thumbprint=fixture.thumbprint.lower()), first)

    def test_sixteen_mebibytes_are_signed(self):
        path = os.path.join(Config.work, "16mib.bin")
        with open(path, "wb") as file:
            file.write(os.urandom(16 * 1024 * 1024))
        fixture = Store.fixtures["dois"]
        signature = self.signature(fixture, "SHA512withRSA", data_path=path)
        self.assertTrue(verifies("SHA512withRSA", fixture.public_key, signature, path, Config.work))


class ErrorTest(StoreTestCase):
    def test_each_error(self):
        fixtures = Store.fixtures
        self.assert_error(self.sign(fixtures["um"], "SHA256withRSA", thumbprint="1234"), "BAD_ARGUMENTS")
        self.assert_error(self.sign(Store.outsider, "SHA256withRSA"), "CERTIFICATE_NOT_FOUND")
        # The certificate names no key; it names one that cannot be opened.
        self.assert_error(self.sign(fixtures["ca"], "SHA256withRSA"), "NO_PRIVATE_KEY")
        message = self.assert_error(self.sign(fixtures["ausente"], "SHA256withRSA"), "NO_PRIVATE_KEY")
        self.assertIn("Couldn't open the certificate's private key", message)
        self.assert_error(self.sign(fixtures["um"], "MD5withRSA"), "UNSUPPORTED_ALGORITHM")
        self.assert_error(self.sign(fixtures["ec"], "SHA256withRSA"), "UNSUPPORTED_ALGORITHM")
        message = self.assert_error(self.sign(fixtures["curto"], "SHA512withRSA"), "SIGNING_ERROR")
        self.assertIn("too short", message)
        message = self.assert_error(self.sign(fixtures["especie"], "SHA256withRSA"), "SIGNING_ERROR")
        self.assertIn("(0x8009000D)", message, "NTE_NO_KEY, the provider's code")
        # The same short key signs what fits in it.
        signature = self.signature(fixtures["curto"], "SHA1withRSA")
        self.assertTrue(verifies("SHA1withRSA", fixtures["curto"].public_key, signature, Store.data, Config.work))

    def test_a_profile_without_a_personal_store_is_a_store_error_after_the_checks(self):
        if not Store.empty:
            Store.empty = Prefix("empty-prefix")
        self.assert_error(self.cli("--list-store", prefix=Store.empty), "STORE_ERROR")
        self.assert_error(self.sign(Store.fixtures["um"], "SHA256withRSA", prefix=Store.empty), "STORE_ERROR")
        # Too much data is refused before the store is opened.
        path = os.path.join(Config.work, "over.bin")
        with open(path, "wb") as file:
            file.truncate(16 * 1024 * 1024 + 1)
        self.assert_error(self.sign(Store.fixtures["um"], "SHA256withRSA", data_path=path, prefix=Store.empty),
                          "BAD_ARGUMENTS")


class StandinApplicationTest(StoreTestCase):
    def test_application_lists_the_store_and_signs_what_vexolt_cli_signs(self):
        fixture = Store.fixtures["um"]
        report = os.path.join(Config.work, "standin-report.json")
        env = dict(Store.prefix.env, STANDIN_REPORT=windows_path(report), STANDIN_SIGN_WITH=fixture.thumbprint)
        program = subprocess.Popen(["wine", Config.program], env=env, cwd=os.path.dirname(Config.program),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + REPORT_WAIT_S
            while not os.path.exists(report) and time.monotonic() < deadline and program.poll() is None:
                time.sleep(0.2)
            self.assertTrue(os.path.exists(report), "the application wrote no report")
            with open(report) as file:
                written = json.load(file)
        finally:
            subprocess.run(["wineserver", "-k"], env=Store.prefix.env, timeout=WINE_TIMEOUT_S)
            program.wait(timeout=WINE_TIMEOUT_S)
        self.assertEqual(written["store"], self.cli("--list-store")[1])
        text = os.path.join(Config.work, "standin-text.txt")
        with open(text, "wb") as file:
            file.write(STANDIN_SIGNED_TEXT)
        self.assertEqual(written["signature"], self.sign(fixture, "SHA256withRSA", data_path=text)[1])
        signature = base64.b64decode(written["signature"]["result"], validate=True)
        self.assertTrue(verifies("SHA256withRSA", fixture.public_key, signature, text, Config.work))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("--openssl", "--work", "--fixture", "--cli", "--program"):
        parser.add_argument(option, required=True)
    options, rest = parser.parse_known_args()
    Config.openssl = os.path.abspath(options.openssl)
    Config.work = os.path.abspath(options.work)
    Config.fixture = windows_path(options.fixture)
    Config.cli = windows_path(options.cli)
    Config.program = os.path.abspath(options.program)
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
