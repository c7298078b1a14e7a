#!/usr/bin/env bash
# Installs the Debian packages a goal needs, once: nothing happens when all are present.
#   deps.sh run    what building and running the Windows program needs (make run)
#   deps.sh test   that, and what the native trees, the tests and the setup program add (make test)
set -euo pipefail

# Cross-compiling the program, its bundle and OpenSSL's libcrypto (dpkg-source unpacks OpenSSL's
# Debian source package), the sample certificate, and running under Wine on a virtual display with a
# screenshot. Wine's preloader, which wine64 only suggests, reserves the addresses Windows programs
# expect before anything else is mapped: without it a Wine program now and then fails before its first
# instruction ("failed to map the shared user data: c0000018", exit status 1, nothing else printed;
# 4 starts in 15,000 here, none in 15,000 with it).
run_packages=(
  make cmake ninja-build python3 perl dpkg-dev openssl
  nlohmann-json3-dev libcli11-dev libutfcpp-dev libspdlog-dev libfmt-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 wine64-preloader xvfb xauth xdotool x11-utils imagemagick
)
# The native and sanitizer trees, GoogleTest and Google Benchmark, the fuzzers, the tests' Python
# libraries, and the setup program with its signing; for the tests of what ships, a JSON schema
# validator, the SPDX licence and exception lists, and zlib for Windows (a library the third-party
# notices must refuse).
test_packages=(
  build-essential pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libssl-dev
  python3-pefile python3-pil python3-cryptography icoutils
  nsis osslsigncode
  python3-jsonschema node-spdx-license-ids node-spdx-exceptions libz-mingw-w64-dev
)

case ${1:-} in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: deps.sh run|test" >&2; exit 2 ;;
esac

# One query for all: the check runs on every make.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
