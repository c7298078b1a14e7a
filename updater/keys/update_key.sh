#!/usr/bin/env bash
# Makes the throwaway update-signing key of builds without real ones: an Ed25519 key (PKCS#8 PEM) and
# its public half beside it. Made once per folder; later calls find it there. The build compiles in
# the public half only; `make package` signs the feed it writes with the private one.
# Usage: update_key.sh FOLDER
# FOLDER receives update-key.pem (private) and update-key.pub.pem (public).
set -euo pipefail
folder=$1
complete() { [ -f "$folder/update-key.pem" ] && [ -f "$folder/update-key.pub.pem" ]; }
complete && exit 0
# The trees of one build share the folder and configure at once: one makes the key, the others wait
# for it (two making it at once could leave one's public half beside the other's private key).
mkdir -p "$folder"
exec 9>"$folder/.update-key.lock"
flock -w 120 9 || { echo "update_key.sh: $folder is locked" >&2; exit 1; }
complete && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 077
openssl genpkey -algorithm ed25519 -out "$work/update-key.pem"
openssl pkey -in "$work/update-key.pem" -pubout -out "$work/update-key.pub.pem"

# The private key last, so that a folder with both is complete and a half-made one is made again.
cp "$work/update-key.pub.pem" "$folder/update-key.pub.pem"
cp "$work/update-key.pem" "$folder/update-key.pem"
