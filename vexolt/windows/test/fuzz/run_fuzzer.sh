#!/usr/bin/env bash
# Runs one of the plugin's fuzzers for SECONDS in a fresh working directory (the plugin writes its
# scratch file there), seeded with one real bundle per mode and with the crafted bundles of
# hostile_bundles.py (refused ones and honest ones of every kind of key).
# The method's name comes from the build's shared_names.py, on PYTHONPATH as ctest sets it.
# Usage: run_fuzzer.sh FUZZER SECONDS [channel|differential [LIBFUZZER_OPTION...]]
#   channel (default): vexolt_fuzzer, whose first byte chooses between a bundle (password "fuzz") and a
#     whole channel message;
#   differential: pkcs12_differential_fuzzer, whose first byte chooses the password ("fuzz", "" or
#     "control").
# Longer runs on demand, for example (a smaller -max_len trades the large seeds, which are cut, for
# many more runs per second):
#   run_fuzzer.sh build/sanitize/bin/pkcs12_differential_fuzzer 3600 differential -max_len=65536
#
# An input that costs more than the largest honest request fails the run:
#   -timeout=10: the most a request may spend, 4,000,000 iterations of PBKDF2 with SHA-256, takes 0.6 s
#     of CPU time natively and about 1.3 s in the fuzzer; 10 s of wall time leaves room for a machine
#     busy with other work, and each refused bundle above costs minutes when it is not refused.
#   -rss_limit_mb=320: the largest requests within the limits (a 4 MB certificate, 150,000 elements
#     beside 3.7 MB of certificate, 1,000 certificates) peak under 64 MiB natively and under 135 MB in
#     the fuzzer process (62 MB of it the fuzzer's own, AddressSanitizer's quarantine held to 16 MB);
#     the attribute of 2,000,000 values, decoded, takes over 400 MB there.
set -euo pipefail
fuzzer=$1
seconds=$2
kind=${3:-channel}
shift $(($# < 3 ? $# : 3))
here=$(cd "$(dirname "$0")" && pwd)
# Inputs that fail are kept where the run was started (crash-*, timeout-*, oom-*).
artifacts=$PWD/

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir corpus seeds

# Fast-to-open seeds (one KDF iteration) so that the fuzzer soon gets past the password.
openssl req -new -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout key.pem -out cert.pem \
  -subj /CN=seed -days 1 2>/dev/null
openssl pkcs12 -export -in cert.pem -inkey key.pem -passout pass:fuzz -noiter -nomaciter -out current.pfx
openssl pkcs12 -export -legacy -in cert.pem -inkey key.pem -passout pass:fuzz -noiter -nomaciter -out legacy.pfx

python3 -B - "$here/.." "$kind" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import hostile_bundles
import shared_fixtures
import standard_codec
from shared_names import GET_CERTIFICATE_METHOD
kind = sys.argv[2]
# The first byte of an input: the bundle with password "fuzz" (channel), or the password's index
# among "fuzz", "" and "control" (differential).
fuzz, empty, control = (b"\0", b"\0", b"\0") if kind == "channel" else (b"\0", b"\1", b"\2")
seeds = {"current": fuzz + open("current.pfx", "rb").read(), "legacy": fuzz + open("legacy.pfx", "rb").read()}
# The crafted bundles, the same for both fuzzers: made by the first of them (shared_fixtures.py).
hostile, controls = shared_fixtures.shared(
    "fuzz-seeds", lambda: (hostile_bundles.hostile_bundles(), hostile_bundles.control_bundles()))
for label, bundle in hostile.items():
    seeds["hostile-" + label] = empty + bundle
for label, (bundle, _) in controls.items():
    seeds["control-" + label] = control + bundle
if kind == "channel":
    call = standard_codec.encode_method_call(
        GET_CERTIFICATE_METHOD, {"certificate": open("current.pfx", "rb").read(), "password": "fuzz"})
    seeds["current-as-message"] = b"\x01" + call
for label, data in seeds.items():
    open("seeds/" + label, "wb").write(data)
PY

# A small quarantine keeps freed memory from counting against the RSS limit.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16
# -close_fd_mask=2 (channel): the wrapper writes a line to standard error for every message that is
# not a method call; libFuzzer still reports a crash. The differential fuzzer says on standard error
# what the two readers disagreed on.
quiet=()
[ "$kind" = channel ] && quiet=(-close_fd_mask=2)
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=320 -max_len=$((4 * 1024 * 1024 + 64)) \
  "${quiet[@]}" -print_final_stats=1 -artifact_prefix="$artifacts" "$@" corpus seeds
