#!/usr/bin/env bash
# Runs one of the plugin's fuzzers for SECONDS in a fresh working directory (the plugin writes its
# scratch file there), seeded with one real bundle per mode and with the crafted bundles of
# hostile_bundles.py (refused ones and honest ones of every kind of key).
# Usage: run_fuzzer.sh FUZZER SECONDS [channel|differential]
#   channel (default): vexolt_fuzzer, whose first byte chooses between a bundle (password "fuzz") and a
#     whole channel message;
#   differential: pkcs12_differential_fuzzer, whose first byte chooses the password ("fuzz", "" or
#     "control").
# Longer runs on demand: run_fuzzer.sh build/sanitize/bin/vexolt_fuzzer 3600
#
# An input that costs more than the largest honest request fails the run:
#   -timeout: 4,000,000 iterations of PBKDF2 with SHA-256, the most a request may spend, take 0.6 s of
#     CPU time on the machines we test on; 10 s leaves room for a machine busy with other work, and
#     every refused bundle above costs minutes when it is not refused.
#   -rss_limit_mb: the largest honest request peaks under 64 MiB natively; under AddressSanitizer
#     (redzones, a quarantine held to 64 MiB) the process stays under 640 MB with it, where an
#     attribute of 2,000,000 values that was decoded would take several times that.
set -euo pipefail
fuzzer=$1
seconds=$2
kind=${3:-channel}
here=$(cd "$(dirname "$0")" && pwd)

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
import standard_codec
kind = sys.argv[2]
# The first byte of an input: the bundle with password "fuzz" (channel), or the password's index
# among "fuzz", "" and "control" (differential).
fuzz, empty, control = (b"\0", b"\0", b"\0") if kind == "channel" else (b"\0", b"\1", b"\2")
seeds = {"current": fuzz + open("current.pfx", "rb").read(), "legacy": fuzz + open("legacy.pfx", "rb").read()}
for label, bundle in hostile_bundles.hostile_bundles().items():
    seeds["hostile-" + label] = empty + bundle
for label, (bundle, _) in hostile_bundles.control_bundles().items():
    seeds["control-" + label] = control + bundle
if kind == "channel":
    call = standard_codec.encode_method_call(
        "getCertificate", {"certificate": open("current.pfx", "rb").read(), "password": "fuzz"})
    seeds["current-as-message"] = b"\x01" + call
for label, data in seeds.items():
    open("seeds/" + label, "wb").write(data)
PY

# A small quarantine keeps freed memory from counting against the RSS limit.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64
# -close_fd_mask=2 (channel): the wrapper writes a line to standard error for every message that is
# not a method call; libFuzzer still reports a crash. The differential fuzzer says on standard error
# what the two readers disagreed on.
quiet=()
[ "$kind" = channel ] && quiet=(-close_fd_mask=2)
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=640 -max_len=$((4 * 1024 * 1024 + 64)) \
  "${quiet[@]}" -print_final_stats=1 corpus seeds
