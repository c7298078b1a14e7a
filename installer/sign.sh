#!/usr/bin/env bash
# Authenticode-signs one PE file in place (SHA-256) with osslsigncode.
# The certificate comes from the environment, which build_setup.py fills in:
#   TORQUENIX_SIGNING_PFX             the PKCS#12 file with the key and certificate
#   TORQUENIX_SIGNING_PASSWORD_FILE   the file holding its password (read by osslsigncode itself, so the
#                                     password appears on no command line and in no log)
#   TORQUENIX_SIGNING_TIMESTAMP_URL   optional: an RFC 3161 time-stamping service
#   TORQUENIX_SIGNING_NAME            optional: the program name recorded in the signature
# makensis calls this for the uninstaller and the setup (!uninstfinalize, !finalize).
# Usage: sign.sh FILE [COPY]   (COPY: where to keep a copy of the signed file as well)
set -euo pipefail
file=$1
copy=${2:-}
: "${TORQUENIX_SIGNING_PFX:?names no PKCS#12 file}" "${TORQUENIX_SIGNING_PASSWORD_FILE:?names no password file}"

options=()
[ -n "${TORQUENIX_SIGNING_NAME:-}" ] && options+=(-n "$TORQUENIX_SIGNING_NAME")
[ -n "${TORQUENIX_SIGNING_TIMESTAMP_URL:-}" ] && options+=(-ts "$TORQUENIX_SIGNING_TIMESTAMP_URL")

signed="$file.signing"
rm -f "$signed"
if ! osslsigncode sign -pkcs12 "$TORQUENIX_SIGNING_PFX" -readpass "$TORQUENIX_SIGNING_PASSWORD_FILE" -h sha256 \
     "${options[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
  cat "$signed.log" >&2
  rm -f "$signed" "$signed.log"
  echo "sign.sh: could not sign $file" >&2
  exit 1
fi
rm -f "$signed.log"
mv -f "$signed" "$file"
if [ -n "$copy" ]; then
  cp -f "$file" "$copy"
fi
