#!/usr/bin/python3
"""More cases of the updater under Wine, on the setup it downloads and starts; run as update_test.py's are:

    update_setup_test.py list | case NAME ARGS | skip NAME

  range_answered_whole   a server that answers the resuming Range request with the whole file (200): the
                         part is started over, and the setup is the file, byte for byte;
  setup_swapped          the downloaded setup replaced on disk after "ready": at the close the re-check
                         of the file it holds open refuses it, and nothing is started or installed.
"""

import os
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from installer_test import check, check_equal, default_folder, install  # noqa: E402
from update_server import Route  # noqa: E402
import update_test  # noqa: E402
from update_test import PROGRAM, SETUP, installed_version, part_name, serve_newer_setup  # noqa: E402


def downloaded_setup(session):
    """The one finished setup under updates\\."""
    setups = [name for name in session.updates() if not name.endswith(".part")]
    check_equal(len(setups), 1, "finished setups under updates\\: %s" % session.updates())
    return session.data / "updates" / setups[0]


def case_range_answered_whole(session):
    build = session.args.newer_build
    setup = os.urandom(3 * 1024 * 1024)
    kept = 1024 * 1024
    session.serve_setup(setup, build, 1, route=Route(setup, mode="cut", cut_after=kept, honour_range=False))
    report, mark = session.start()
    session.wait_for_log(r"update download of %s: cut off at %d of %d bytes" % (re.escape(build), kept, len(setup)),
                         mark, "the download cut off")
    session.stop()
    check_equal((session.data / "updates" / part_name(build, setup)).stat().st_size, kept, "the part's size")

    report, mark = session.start()
    session.wait_for_log(r"update download of %s: resumed at %d bytes" % (re.escape(build), kept), mark, "the resume")
    session.wait_for_state(report, {"ready"}, "the update ready after a whole answer to the Range request")
    session.stop()
    check_equal([r["range"] for r in session.server.requests_for(SETUP)], [None, "bytes=%d-" % kept],
                "the setup's requests' Range headers")
    check_equal(downloaded_setup(session).read_bytes(), setup, "the setup after a whole answer to the Range request")


def case_setup_swapped(session):
    args = session.args
    install(session.wine, "/S")
    folder = default_folder(session.state)
    serve_newer_setup(session)
    report, mark = session.start(folder + "\\" + PROGRAM)
    session.wait_for_state(report, {"ready"}, "the update ready")
    # The same size, one byte of its signature's padding changed: a setup that would still install the
    # newer build if it were started, but not the file the feed names.
    file = downloaded_setup(session)
    data = file.read_bytes()
    with open(file, "r+b") as swapped:
        swapped.seek(len(data) - 1)
        swapped.write(bytes([data[-1] ^ 0x01]))
    session.close_with_yes()
    session.wait_for_log(r"update setup of %s not started: the setup no longer matches the feed's size and SHA-256"
                         % re.escape(args.newer_build), mark, "the swapped setup refused")
    session.wine.wait_until_idle()
    check(not re.search(r"update setup of \S+ started", session.log()[mark:]), "a setup was started:\n%s"
          % session.log()[mark:][-2000:])
    check_equal(installed_version(session), args.running_build, "the installed build after the swapped setup")


CASES = {
    "range_answered_whole": case_range_answered_whole,
    "setup_swapped": case_setup_swapped,
}

if __name__ == "__main__":
    sys.exit(update_test.main(CASES))
