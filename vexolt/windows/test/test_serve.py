#!/usr/bin/env python3
"""Tests of vexolt-cli --serve, which the Windows build's tables use to make many calls through one
process (test_vexolt_cli.ServedCli). A served request must be answered as a run of its own with the
same arguments is: the run of its own, in a fresh working folder, is the reference. Options as
test_vexolt_cli.py's:

    test_serve.py --openssl COMMAND [--runner PROGRAM] [--windows] [--repeat N] [--timeout S] CLI
                  [unittest options]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_vexolt_cli as table  # noqa: E402
from fixtures import Fixtures  # noqa: E402
from test_vexolt_cli import CliTestCase, Config, ServedCli, cli_path  # noqa: E402


class Made:
    """One bundle and its password file, made at start."""


def setUpModule():
    table.WORK = tempfile.mkdtemp(prefix="vexolt-serve-test-")
    directory = os.path.join(table.WORK, "fixtures")
    os.mkdir(directory)
    make = Fixtures(directory)
    certificate = make.self_signed(make.rsa_key, "/CN=Jo\u00e3o served")
    Made.bundle = make.export(certificate, make.rsa_key, b"secret")
    # A path with characters beyond ASCII, which a served request carries as UTF-8.
    Made.accented = os.path.join(directory, "certificado \u00e7\u00e3.pfx")
    shutil.copyfile(Made.bundle, Made.accented)
    Made.password = os.path.join(directory, "right.pass")
    with open(Made.password, "wb") as file:
        file.write(b"secret\n")
    Made.wrong_password = os.path.join(directory, "wrong.pass")
    with open(Made.wrong_password, "wb") as file:
        file.write(b"Secret")


def tearDownModule():
    shutil.rmtree(table.WORK, ignore_errors=True)


def request(*arguments, folder=""):
    """A request's bytes as --serve reads them, written here independently of ServedCli: run in |folder|
    (as the CLI names it; empty: the server's own)."""
    return (folder.encode().hex().encode() + b"\n" + b"%d\n" % len(arguments)
            + b"".join(argument.encode().hex().encode() + b"\n" for argument in arguments))


def contents(directory):
    """Each file's name and bytes in |directory|."""
    found = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as file:
            found[name] = file.read()
    return found


class ServeTest(CliTestCase):
    def test_served_request_is_answered_as_a_run_of_its_own(self):
        bundle, accented = cli_path(Made.bundle), cli_path(Made.accented)
        password, wrong = cli_path(Made.password), cli_path(Made.wrong_password)
        cases = [
            ("usage error: no bundle", []),
            ("usage error: unknown option", ["--bogus", bundle]),
            ("--version", ["--version"]),
            ("--help", ["--help"]),
            ("bad bundle path", ["--password-file", password, cli_path(os.path.join(table.WORK, "missing.pfx"))]),
            ("real bundle", ["--password-file", password, bundle]),
            ("real bundle, path beyond ASCII", ["--password-file", password, accented]),
            ("wrong password", ["--password-file", wrong, bundle]),
            ("method not implemented", ["--method", "other", "--password-file", password, bundle]),
            ("message that is no method call: a message on standard error", ["--message-hex", "00"]),
            ("--repeat", ["--repeat", "2", "--password-file", password, bundle]),
            ("real bundle again, after all of them", ["--password-file", password, bundle]),
        ]
        server = ServedCli()
        statuses = set()
        try:
            for label, arguments in cases:
                with self.subTest(label):
                    alone = self.run_cli(arguments, fresh=True)
                    statuses.add(alone.returncode)
                    served = server.call(arguments)
                    self.assertEqual((served.returncode, served.stdout, served.stderr),
                                     (alone.returncode, alone.stdout, alone.stderr))
            self.assertEqual(sorted(statuses), [0, 1, 2, 3], "the cases reach every kind of answer")
            # Under the sanitizers the server's leak check runs as it ends.
            status, errors = server.stop()
            self.assertEqual(status, 0, errors)
            self.assertNotIn(b"Sanitizer", errors, errors.decode(errors="replace"))
        finally:
            server.stop()

    def test_served_request_runs_in_its_working_folder(self):
        password, wrong = cli_path(Made.password), cli_path(Made.wrong_password)
        # A bundle named relative to the folder, which only the folder holds; the scratch file, which a
        # refused bundle leaves behind in the working folder.
        cases = [
            ("relative bundle path", ["--password-file", password, "local.pfx"]),
            ("relative bundle path, wrong password: the scratch file stays", ["--password-file", wrong, "local.pfx"]),
            ("bundle named from the root, wrong password", ["--password-file", wrong, cli_path(Made.bundle)]),
            ("relative bundle path that the folder lacks", ["--password-file", password, "other.pfx"]),
        ]

        def folder():
            directory = self.fresh_directory(prefix="pasta \u00e7\u00e3 \u65e5-")
            shutil.copyfile(Made.bundle, os.path.join(directory, "local.pfx"))
            return directory

        server = ServedCli()
        try:
            for label, arguments in cases:
                with self.subTest(label):
                    alone_folder, served_folder = folder(), folder()
                    alone = self.run_cli(arguments, cwd=alone_folder, fresh=True)
                    served = server.call(arguments, cwd=served_folder)
                    self.assertEqual((served.returncode, served.stdout, served.stderr, contents(served_folder)),
                                     (alone.returncode, alone.stdout, alone.stderr, contents(alone_folder)))
                    # The next request names no folder: it runs in the server's own, which holds no
                    # bundle, as a run in an empty folder does.
                    empty = self.fresh_directory()
                    alone = self.run_cli(arguments, cwd=empty, fresh=True)
                    served = server.call(arguments)
                    self.assertEqual((served.returncode, served.stdout, served.stderr),
                                     (alone.returncode, alone.stdout, alone.stderr))
                    self.assertEqual(contents(server.directory), contents(empty))
                    for name in contents(empty):
                        os.remove(os.path.join(server.directory, name))
            status, errors = server.stop()
            self.assertEqual(status, 0, errors)
        finally:
            server.stop()

    def test_folder_that_cannot_be_entered_is_a_usage_error(self):
        missing = cli_path(os.path.join(table.WORK, "missing folder \u00e7"))
        result = self.serve(request("--version", folder=missing) + request("--version"))
        self.assertEqual(result.returncode, 0, result)
        replies = self.replies(result.stdout)
        self.assertEqual([(status, output) for status, output, _ in replies[:1]], [(1, b"")])
        self.assertIn(b"--serve", replies[0][2])
        self.assertIn(missing.encode(), replies[0][2])
        version = self.run_cli(["--version"], fresh=True)
        self.assertEqual(replies[1:], [(version.returncode, version.stdout, version.stderr)])

    def test_requests_that_would_read_standard_input_are_refused(self):
        result = self.serve(request("--password-stdin", cli_path(Made.bundle)) + request("--version")
                            + request("--serve"))
        self.assertEqual(result.returncode, 0, result)
        replies = self.replies(result.stdout)
        self.assertEqual([status for status, _, _ in replies], [1, 0, 1])
        status, output, errors = replies[0]
        self.assertEqual(output, b"")
        self.assertIn(b"--password-stdin", errors)
        self.assertIn(b"--serve", replies[2][2])

    def test_end_of_input_ends_the_server(self):
        result = self.serve(b"")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

    def test_malformed_requests_end_the_server_with_a_message(self):
        if Config.windows:
            # One start of Wine per case; the reader is the same code in every build, and the sanitizers
            # watch its bounds.
            self.skipTest("checked natively and under the sanitizers")
        cases = [
            ("folder not hexadecimal", b"zz\n0\n"),
            ("folder past the bound", b"00" * ((1 << 20) + 1) + b"\n0\n"),
            ("input ends inside a folder", b"00"),
            ("input ends after a folder", b"\n"),
            ("count not a number", b"\nx\n"),
            ("count with a sign", b"\n+1\n" + b"00\n"),
            # Past a bound, a request that would be whole otherwise.
            ("count past the bound", b"\n1025\n" + b"00\n" * 1025),
            ("count of many digits", b"\n" + b"1" * 100000 + b"\n"),
            ("argument not hexadecimal", b"\n1\nzz\n"),
            ("odd count of digits", b"\n1\nabc\n"),
            ("argument past the bound", b"\n1\n" + b"00" * ((1 << 20) + 1) + b"\n"),
            ("arguments past the request's bound", b"\n5\n" + (b"00" * (1 << 20) + b"\n") * 5),
            ("input ends inside a request", b"\n2\n" + "--version".encode().hex().encode() + b"\n"),
            ("input ends inside a count", b"\n1"),
        ]
        for label, data in cases:
            with self.subTest(label):
                # A good request first: it is answered before the malformed one ends the server.
                result = self.serve(request("--version") + data)
                self.assertEqual(result.returncode, 1, result)
                self.assertEqual([status for status, _, _ in self.replies(result.stdout)], [0])
                self.assertIn(b"--serve", result.stderr)

    def test_serve_takes_no_other_option(self):
        result = self.serve(request("--version"), ["--repeat", "2"])
        self.assertEqual((result.returncode, result.stdout), (1, b""), result)
        self.assertIn(b"--serve", result.stderr)

    def serve(self, data, options=()):
        """A --serve run of its own, given |data| on standard input."""
        def run():
            return subprocess.run(Config.command + ["--serve", *options], input=data, capture_output=True,
                                  cwd=self.fresh_directory(), timeout=Config.timeout)

        return self.checked(run)

    def replies(self, data):
        """(status, standard output, standard error) of each reply in |data|, read independently of
        ServedCli."""
        replies = []
        while data:
            header, newline, data = data.partition(b"\n")
            self.assertTrue(newline, header)
            status, output_length, errors_length = (int(field) for field in header.split(b" "))
            replies.append((status, data[:output_length], data[output_length:output_length + errors_length]))
            self.assertGreaterEqual(len(data), output_length + errors_length)
            data = data[output_length + errors_length:]
        return replies


if __name__ == "__main__":
    table.main()
