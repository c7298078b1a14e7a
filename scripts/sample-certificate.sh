#!/usr/bin/env bash
# Makes the sample certificate that `make run` shows, once: build/sample/sample.pfx with the password in
# build/sample/password.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

sample=build/sample
[ -f "$sample/sample.pfx" ] && exit 0
mkdir -p "$sample"
openssl req -x509 -newkey rsa:2048 -nodes -days 730 -subj "/C=BR/O=Exemplo/CN=Maria da Conceição Exemplo" \
  -utf8 -keyout "$sample/key.pem" -out "$sample/cert.pem"
printf 'amostra\n' >"$sample/password.txt"
openssl pkcs12 -export -inkey "$sample/key.pem" -in "$sample/cert.pem" -passout pass:amostra -out "$sample/sample.pfx"
rm -f "$sample/key.pem"
