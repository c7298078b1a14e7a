#!/usr/bin/python3
"""How long the package's setup waits for the running program to go when the updater starts it: a
minute, as the product promises, read from the setup's script as makensis preprocesses it with the
package's own generated header (makensis -PPO, the defines the setup was built with resolved).

Usage: test_setup_wait.py --script setup.nsi --package DIR --names shared_names.nsh --builder build_setup.py

The updater's tests serve one setup made to wait seconds instead (build_setup.py --test-update-wait-steps);
these cases show that the package's setup is not such a one, that the reading sees that define, and that
the builder refuses the short wait for a setup signed with a real certificate. Prints one line per case
and "N passed, M failed".
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "../../test/support/python"))
from case_runner import run_cases  # noqa: E402

RELEASE_WAIT_MS = 60 * 1000


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_ms(args, *defines):
    """Steps times the pause of the setup's wait loop (WaitForRunningCopyToExit), as preprocessed."""
    result = subprocess.run(["makensis", "-PPO", "-INPUTCHARSET", "UTF8",
                             "-DPRODUCT_HEADER=%s" % (args.package / "nsis" / "product.nsh"),
                             "-DSHARED_NAMES=%s" % args.names, *("-D" + define for define in defines),
                             str(args.script)], capture_output=True, text=True, timeout=60)
    expect(result.returncode == 0, "makensis -PPO failed: %s" % (result.stdout + result.stderr)[-2000:])
    body = re.search(r"^Function WaitForRunningCopyToExit\n(.*?)^FunctionEnd", result.stdout, re.S | re.M)
    expect(body, "no WaitForRunningCopyToExit in the preprocessed script")
    lines = [line for line in body.group(1).splitlines() if not line.startswith("!verbose")]
    text = "\n".join(lines)
    steps = re.findall(r"^IntOp \$2 \$2 \+ 1\nIntCmp `\$2` `(\d+)`", text, re.M)
    pauses = re.findall(r"^Sleep (\d+)$", text, re.M)
    expect(len(steps) == 1 and len(pauses) == 1, "the wait loop is not one count and one pause:\n%s" % text)
    return int(steps[0]) * int(pauses[0])


def case_package_setup_waits_a_minute(args):
    waited = wait_ms(args)
    expect(waited == RELEASE_WAIT_MS, "the package's setup waits %d ms for the program, not %d" % (waited, RELEASE_WAIT_MS))


def case_the_tests_define_is_what_shortens_it(args):
    waited = wait_ms(args, "TEST_UPDATE_WAIT_STEPS=8")
    expect(waited == 8 * 250, "a setup built with 8 test steps waits %d ms" % waited)


def case_no_short_wait_with_a_real_certificate(args):
    with tempfile.TemporaryDirectory() as work:
        package = pathlib.Path(work) / "package"
        env = dict(os.environ, TORQUENIX_SIGNING_PFX=str(pathlib.Path(work) / "real.pfx"),
                   TORQUENIX_SIGNING_PASSWORD_FILE=str(pathlib.Path(work) / "password.txt"))
        result = subprocess.run([sys.executable, str(args.builder), "--bundle", work, "--package", str(package),
                                 "--signing", work, "--names", str(args.names), "--helper", work,
                                 "--test-update-wait-steps", "8"], env=env, capture_output=True, text=True, timeout=60)
        expect(result.returncode != 0 and "never one signed with a real certificate" in result.stderr,
               "the builder took the short wait with a real certificate: %d %s" % (result.returncode, result.stderr))
        expect(not package.exists(), "the builder wrote %s" % package)


CASES = [value for name, value in sorted(globals().items()) if name.startswith("case_")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", required=True, type=pathlib.Path)
    parser.add_argument("--package", required=True, type=pathlib.Path)
    parser.add_argument("--names", required=True, type=pathlib.Path)
    parser.add_argument("--builder", required=True, type=pathlib.Path)
    args = parser.parse_args()
    # makensis reads the script from its own folder.
    for name in ("script", "package", "names", "builder"):
        setattr(args, name, getattr(args, name).resolve())
    return run_cases(CASES, args)


if __name__ == "__main__":
    sys.exit(main())
