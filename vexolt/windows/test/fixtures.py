"""The bundles the plugin tests open, made at test time with tools other than the plugin: the openssl
command line, python3-cryptography, and hand-made DER (der.py) where no tool writes what a case
needs. Each bundle comes with the values the plugin should report, taken from those tools (openssl
pkcs12 and x509 output) and from Python's own date arithmetic.
"""

import base64
import calendar
import datetime
import functools
import os
import re
import subprocess

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.serialization import pkcs12

import der

PEM_BLOCK = re.compile(rb"-----BEGIN ([A-Z0-9 ]+)-----\n.*?-----END \1-----\n", re.S)


def utc(year, month, day, hour=0, minute=0, second=0):
    """Seconds since 1970-01-01T00:00:00Z by Python's calendar, negative before it."""
    return calendar.timegm((year, month, day, hour, minute, second, 0, 0, 0))


def openssl(*arguments, data=None, command="openssl"):
    """The output of an openssl command line: the system's unless |command| names another."""
    result = subprocess.run([command, *arguments], input=data, capture_output=True)
    if result.returncode != 0:
        raise RuntimeError("openssl %r: %s" % (arguments, result.stderr.decode(errors="replace")))
    return result.stdout


def pem_from_der(certificate_der):
    return b"-----BEGIN CERTIFICATE-----\n" + base64.encodebytes(certificate_der) + b"-----END CERTIFICATE-----\n"


def openssl_end_date(certificate_pem_path):
    """notAfter as openssl x509 reads it, in seconds; None when openssl cannot read it."""
    line = openssl("x509", "-enddate", "-noout", "-in", certificate_pem_path).decode().strip()
    text = line.split("=", 1)[1]
    if text == "Bad time value":
        return None
    when = datetime.datetime.strptime(re.sub(r"\.\d+", "", text), "%b %d %H:%M:%S %Y GMT")
    return utc(when.year, when.month, when.day, when.hour, when.minute, when.second)


class Bundle:
    """A PKCS#12 file, the password it opens with, and what the plugin should answer for it."""

    def __init__(self, path, password, subject=None, expiry=None, extra_certificates=(), certificate=None,
                 read_options=(), expected_fields=None):
        self.path = path
        self.read_options = list(read_options)
        self.password = password
        self.subject = subject
        self.expiry = expiry
        self.extra_certificates = list(extra_certificates)
        self.certificate = certificate
        # Given when openssl read them as the fixture was made (shared_fixtures.py).
        self._expected_fields = expected_fields

    @property
    def data(self):
        with open(self.path, "rb") as file:
            return file.read()

    def expected_fields(self):
        """The five fields, from openssl pkcs12's own reading of the bundle (-legacy: every algorithm)."""
        if self._expected_fields is None:
            self._expected_fields = self._read_expected_fields()
        return self._expected_fields

    def _read_expected_fields(self):
        # One reading of every bag: each run of openssl pkcs12 checks the MAC and decrypts every safe again,
        # the costliest part of a bundle made to spend. openssl heads each bag's output with its "Bag
        # Attributes"; a certificate bag with a localKeyID is what -clcerts lists, one without what
        # -cacerts lists (apps/pkcs12.c), and the first key is what -nocerts prints first.
        read = ["pkcs12", "-legacy", *self.read_options, "-in", self.path, "-passin", b"pass:" + self.password]
        leaves, extras, keys = [], [], []
        for bag in re.split(rb"^(?=Bag Attributes)", openssl(*read, "-nodes"), flags=re.M):
            paired = re.search(rb"^    localKeyID:", bag, re.M) is not None
            for match in PEM_BLOCK.finditer(bag):
                if match.group(1) != b"CERTIFICATE":
                    keys.append(match.group(0))
                else:
                    (leaves if paired else extras).append(match.group(0))
        assert len(leaves) == 1, "fixture %s has %d leaf certificates" % (self.path, len(leaves))
        leaf = leaves[0]
        assert extras == self.extra_certificates, "openssl lists the extra certificates of %s otherwise" % self.path
        key = keys[0]
        leaf_path = self.path + ".leaf.pem"
        with open(leaf_path, "wb") as file:
            file.write(leaf)
        expiry = self.expiry if self.expiry is not None else openssl_end_date(leaf_path)
        return {
            "chainCertBase64": (leaf + b"".join(extras)).decode(),
            "expirationTime": str(expiry),
            "privateKeyCertBase64": key.decode(),
            "rootCertBase64": leaf.decode(),
            "subject": self.subject,
        }


class Fixtures:
    """Makes bundles in |directory| on demand; keys are made once, or given as |keys| (the PEM texts of
    an RSA and a P-256 key made so before: key_texts())."""

    def __init__(self, directory, keys=None):
        self.directory = directory
        rsa_text, ec_text = keys or (
            openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"),
            openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"),
        )
        self.rsa_key = self._file("rsa.key", rsa_text)
        self.ec_key = self._file("ec.key", ec_text)
        self._count = 0

    def key_texts(self):
        return tuple(open(path, "rb").read() for path in (self.rsa_key, self.ec_key))

    def _file(self, name, data):
        path = os.path.join(self.directory, name)
        with open(path, "wb") as file:
            file.write(data)
        return path

    def _name(self, stem):
        self._count += 1
        return "%02d-%s" % (self._count, stem)

    def self_signed(self, key, subject, days=30):
        """A certificate made by openssl req; |subject| in its -subj form, UTF-8."""
        path = os.path.join(self.directory, self._name("cert.pem"))
        openssl("req", "-new", "-x509", "-utf8", "-key", key, "-subj", subject, "-days", str(days), "-out", path)
        return path

    def export(self, certificate, key, password, *options, stem="bundle", command="openssl"):
        """openssl pkcs12 -export of |certificate| (PEM file) and |key|, with extra |options|; by the system's
        openssl unless |command| names another."""
        path = os.path.join(self.directory, self._name(stem + ".pfx"))
        arguments = ["pkcs12", "-export", "-in", certificate, "-out", path, "-passout", b"pass:" + password]
        if key:
            arguments += ["-inkey", key]
        openssl(*arguments, *options, command=command)
        return path

    def crafted_certificate(self, subject, not_after, key=None):
        """A hand-made certificate (der.certificate) as a PEM file."""
        private_key = self.load_key(key or self.rsa_key)
        return self._file(self._name("crafted.pem"), pem_from_der(der.certificate(private_key, subject, not_after)))

    def crafted(self, subject, not_after, subject_text, expiry=None, password=b"pw"):
        """A bundle around a hand-made certificate."""
        certificate = self.crafted_certificate(subject, not_after)
        path = self.export(certificate, self.rsa_key, password, stem="crafted")
        return Bundle(path, password, subject_text, expiry, certificate=certificate)

    # Loading a key checks it, a large part of a bundle's making: each file (written once, never
    # changed) is loaded once.
    @staticmethod
    @functools.lru_cache(maxsize=None)
    def load_key(path):
        with open(path, "rb") as file:
            return serialization.load_pem_private_key(file.read(), None)

    @staticmethod
    @functools.lru_cache(maxsize=None)
    def load_certificate(path):
        with open(path, "rb") as file:
            return x509.load_pem_x509_certificate(file.read())

    def python_bundle(self, key, certificate, extras, password, kdf_rounds=2048, stem="python"):
        """A bundle written by python3-cryptography: PBES2 with AES-256 and SHA-256, |kdf_rounds|."""
        encryption = (
            serialization.PrivateFormat.PKCS12.encryption_builder()
            .kdf_rounds(kdf_rounds)
            .key_cert_algorithm(pkcs12.PBES.PBESv2SHA256AndAES256CBC)
            .hmac_hash(hashes.SHA256())
            .build(password)
        )
        data = pkcs12.serialize_key_and_certificates(
            b"fixture",
            key and self.load_key(key),
            certificate and self.load_certificate(certificate),
            [self.load_certificate(extra) for extra in extras] or None,
            encryption,
        )
        return self._file(self._name(stem + ".pfx"), data)
