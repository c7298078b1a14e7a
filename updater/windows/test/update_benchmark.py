#!/usr/bin/python3
"""Runs update_benchmark.exe under Wine against a server on 127.0.0.1 serving a signed feed and a setup of
3 MB (random bytes), and prints its figures. Not a test.

    update_benchmark.py BUILD_WINDOWS_DIR [SIZE_BYTES]

BUILD_WINDOWS_DIR is build/windows: its bin/update_benchmark.exe, the throwaway update key it was built
with (TORQUENIX_UPDATE_BUILD_KEY in its CMakeCache.txt) and its shared_names.py are used; the Wine prefix
is build/wine-prefix.
"""

import os
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[2] / "installer" / "test"))


def build_key(build):
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("TORQUENIX_UPDATE_BUILD_KEY:"):
            key = line.partition("=")[2]
            if key:
                return pathlib.Path(key)
    sys.exit("%s was built with real update keys and holds no throwaway key to sign with" % build)


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 3 * 1024 * 1024
    sys.path.insert(0, str(build / "generated" / "shared_names"))
    from update_server import Route, Server
    from update_test import Feeds
    setup = os.urandom(size)
    server = Server(lifetime_s=300, max_requests=200)
    try:
        feeds = Feeds(build_key(build))
        server.route("/setup.exe", Route(setup))
        server.route("/feed.json", Route(feeds.envelope(Feeds.manifest(server.url("/setup.exe"), setup, "65535.0.0.0", 1))))
        env = dict(os.environ, WINEPREFIX=str(build.parent / "wine-prefix"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="winemenubuilder.exe=d")
        for variable in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"):
            env.pop(variable, None)
        status = 0
        for mode in ("checks", "downloads"):
            with tempfile.TemporaryDirectory() as folder:
                windows_folder = "Z:" + folder.replace("/", "\\") + "\\updates"
                result = subprocess.run(["wine", str(build / "bin" / "update_benchmark.exe"), mode,
                                         server.url("/feed.json"), windows_folder, "20"],
                                        env=env, timeout=600, capture_output=True, text=True)
            print(result.stdout, end="")
            print(result.stderr, end="", file=sys.stderr)
            status = status or result.returncode
        print("setup size: %d bytes" % size)
        return status
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
