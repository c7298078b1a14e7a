#!/usr/bin/env bash
# Makes the certificate bundle that the tests hand the stand-in application, with the openssl CLI, and
# writes down what openssl itself says about it, for the tests to compare with.
# Usage: make_certificate.sh FOLDER
# FOLDER receives certificate.pfx (password "correta"), password.txt, wrong_password.txt, subject.txt
# (the common name) and expiry.txt (the end of validity in seconds since 1970); and the same certificate
# as distinctive.pfx, whose password (distinctive_password.txt) is a text found nowhere else, for
# tests that make sure it is not written anywhere.
set -euo pipefail
folder=$1
subject="Maria da Conceição Exemplo"

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 400 -utf8 \
  -subj "/C=BR/O=Exemplo/CN=$subject" -keyout key.pem -out certificate.pem 2>/dev/null
openssl pkcs12 -export -inkey key.pem -in certificate.pem -passout pass:correta -out certificate.pfx
printf 'correta\n' >password.txt
distinctive='Xilogravura-Quantica-7319'
openssl pkcs12 -export -inkey key.pem -in certificate.pem -passout "pass:$distinctive" -out distinctive.pfx
printf '%s\n' "$distinctive" >distinctive_password.txt
printf 'errada\n' >wrong_password.txt
printf '%s' "$subject" >subject.txt
end=$(openssl x509 -in certificate.pem -noout -enddate)
date -u -d "${end#notAfter=}" +%s | tr -d '\n' >expiry.txt
rm key.pem
