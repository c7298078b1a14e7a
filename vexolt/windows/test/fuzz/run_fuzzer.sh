#!/usr/bin/env bash
# Runs the plugin's fuzzer for SECONDS in a fresh working directory (the plugin writes its scratch
# file there), seeded with one real bundle per mode. Usage: run_fuzzer.sh FUZZER SECONDS
# The method's name comes from the build's shared_names.py, on PYTHONPATH as ctest sets it.
set -euo pipefail
fuzzer=$1
seconds=$2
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
for bundle in current legacy; do
  { printf '\000'; cat $bundle.pfx; } > seeds/$bundle-as-bundle
done
python3 -B - "$here/.." seeds/current-as-message <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import standard_codec
from shared_names import GET_CERTIFICATE_METHOD
call = standard_codec.encode_method_call(GET_CERTIFICATE_METHOD, {"certificate": open("current.pfx", "rb").read(), "password": "fuzz"})
open(sys.argv[2], "wb").write(b"\x01" + call)
PY

# -close_fd_mask=2: the wrapper writes a line to standard error for every message that is not a
# method call; libFuzzer still reports a crash.
"$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -close_fd_mask=2 -print_final_stats=1 corpus seeds
