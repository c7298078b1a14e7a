#!/usr/bin/env python3
"""Not a test: the CPU time of "listCertificates" with 100 certificates in the personal store, and of one
SHA256withRSA "signWithCertificate" against the same provider's signing called directly (ratio of
medians), under Wine. Prepares a prefix of its own (a copy of the setup tests' template, which make test
builds) whose store holds 99 certificates without a key and one with an RSA-2048 key, then runs
store_benchmark.exe there.

    store_benchmark.py [--build build/windows] [--openssl OPENSSL] [--rounds N]
"""

import argparse
import glob
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The names the setup tests' helpers read: the Windows tree's shared_names.py.
sys.path.insert(0, os.path.abspath(os.path.join(
    (sys.argv[sys.argv.index("--build") + 1] if "--build" in sys.argv else "build/windows"),
    "generated", "shared_names")))

import test_certificate_store as store  # noqa: E402

CERTIFICATES = 100
CONTAINER = "torquenix-benchmark"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/windows")
    parser.add_argument("--openssl", default=(glob.glob(os.path.expanduser(
        "~/.cache/torquenix/openssl-linux-x86_64-*/bin/openssl")) or ["openssl"])[0])
    parser.add_argument("--rounds", type=int, default=15)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    store.Config.openssl = options.openssl
    store.Config.template = os.path.join(build, "installer-test", "template")
    store.Config.work = os.path.join(build, "store-benchmark")
    store.setUpWork()

    key, pvk = store.make_key("signer", 2048)
    ca_key, _ = store.make_key("ca", 2048)
    ca = os.path.join(store.Config.work, "ca.pem")
    store.openssl("req", "-new", "-x509", "-key", ca_key, "-subj", "/CN=AC Benchmark", "-days", "3650", "-out", ca)
    signer = store.Fixture("signer", store.issued("signer", key, "/CN=Assinante", "0x01", ca, ca_key),
                           key, CONTAINER, "aes", pvk)
    lines = [signer.manifest_line()]
    for number in range(2, CERTIFICATES + 1):
        pem = store.issued("c%03d" % number, key, "/O=Empresa %d/CN=Certificado %d" % (number, number),
                           str(number), ca, ca_key)
        lines.append(store.Fixture("c%03d" % number, pem).manifest_line())
    manifest = os.path.join(store.Config.work, "manifest.txt")
    with open(manifest, "w") as file:
        file.write("\n".join(lines) + "\n")

    prefix = store.Prefix("prefix")
    try:
        filled = prefix.run(store.windows_path(os.path.join(build, "bin", "store_fixture.exe")),
                            store.windows_path(manifest))
        if filled.returncode != 0:
            sys.exit("store_fixture: " + filled.stderr.decode(errors="replace"))
        result = prefix.run(store.windows_path(os.path.join(build, "bin", "store_benchmark.exe")),
                            signer.thumbprint, CONTAINER, str(options.rounds))
        sys.stdout.write(result.stdout.decode())
        sys.stderr.write(result.stderr.decode(errors="replace") if result.returncode else "")
        print("certificates in the store: %d" % CERTIFICATES)
        sys.exit(result.returncode)
    finally:
        prefix.close()


if __name__ == "__main__":
    main()
