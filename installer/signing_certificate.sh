#!/usr/bin/env bash
# Makes a throwaway code-signing certificate for builds without a real one: a self-signed CA and a
# code-signing certificate it issued, in a PKCS#12 file whose password lies in a file beside it.
# Made once per folder; later calls find it there. Tests verify signatures against ca.pem.
# Usage: signing_certificate.sh FOLDER
# FOLDER receives ca.pem, signing.pfx and signing-password.txt.
set -euo pipefail
folder=$1
[ -f "$folder/signing.pfx" ] && [ -f "$folder/signing-password.txt" ] && [ -f "$folder/ca.pem" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 077
openssl rand -hex 24 >"$work/signing-password.txt"
openssl req -x509 -newkey rsa:3072 -nodes -days 3650 -subj "/O=TORQUENIX build/CN=TORQUENIX throwaway test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey rsa:3072 -nodes -subj "/O=TORQUENIX build/CN=TORQUENIX throwaway code signing" \
  -keyout "$work/signing.key" -out "$work/signing.csr" 2>/dev/null
cat >"$work/extensions.cnf" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EXT
openssl x509 -req -in "$work/signing.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 3650 \
  -extfile "$work/extensions.cnf" -out "$work/signing.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/signing.key" -in "$work/signing.pem" -certfile "$work/ca.pem" \
  -passout "file:$work/signing-password.txt" -out "$work/signing.pfx"

mkdir -p "$folder"
# The password and the bundle last, so that a folder with all three is complete.
cp "$work/ca.pem" "$folder/ca.pem"
cp "$work/signing-password.txt" "$folder/signing-password.txt"
cp "$work/signing.pfx" "$folder/signing.pfx"
