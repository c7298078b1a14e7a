#!/usr/bin/env bash
# Runs the feed fuzzer for SECONDS in a fresh folder, seeded with the feeds of the table test
# (write_test_feeds.py, signed with python3-cryptography): each as a whole feed, and each one's manifest
# as the manifest reader's input.
# Usage: run_feed_fuzzer.sh FUZZER SECONDS [LIBFUZZER_OPTION...]
#
# The feed is bounded before anything is read (64 KiB), so any input that takes over a second or
# 256 MB fails the run: a valid feed is verified in well under a millisecond.
set -euo pipefail
fuzzer=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
# Inputs that fail are kept where the run was started (crash-*, timeout-*, oom-*).
artifacts=$PWD/

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir corpus seeds feeds
/usr/bin/python3 -B "$here/../write_test_feeds.py" feeds
/usr/bin/python3 -B - <<'PY'
import base64, json, pathlib
for feed in sorted(pathlib.Path("feeds").glob("feed-*.json")):
    data = feed.read_bytes()
    pathlib.Path("seeds", "feed-" + feed.stem).write_bytes(b"\0" + data)
    try:
        payload = base64.b64decode(json.loads(data)["payload"])
    except Exception:
        continue
    pathlib.Path("seeds", "manifest-" + feed.stem).write_bytes(b"\1" + payload)
PY

export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16
"$fuzzer" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=256 -max_len=$((64 * 1024 + 64)) \
  -print_final_stats=1 -artifact_prefix="$artifacts" "$@" corpus seeds
