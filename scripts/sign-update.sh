#!/usr/bin/env bash
# Signs a release archive (`make dist`) with the Ed25519 private key that signs updates, and
# prints its item for the update feed. The private key never enters the tree nor a build: keep it
# where only whoever signs releases can read it. Builds are given its public half.
#
#   openssl genpkey -algorithm ed25519 -out update-key.pem     # once
#   scripts/sign-update.sh --public-key update-key.pem          # the build's VELLUMBRY_UPDATE_PUBLIC_KEY
#   scripts/sign-update.sh update-key.pem ARCHIVE [URL]         # the <appcast:archive …/> of ARCHIVE
#
# URL is where the archive will be downloaded from (https); without it the item names the archive
# under a placeholder to fill in.
set -euo pipefail

usage() {
    echo "usage: $0 KEY ARCHIVE [URL] | $0 --public-key KEY" >&2
    exit 2
}

public_key() {
    # The last 32 bytes of the DER SubjectPublicKeyInfo of an Ed25519 key are the key itself.
    openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
}

xml_attribute() {
    sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/"/\&quot;/g' <<<"$1"
}

if [ "${1:-}" = "--public-key" ]; then
    [ $# -eq 2 ] || usage
    public_key "$2"
    echo
    exit 0
fi
[ $# -eq 2 ] || [ $# -eq 3 ] || usage
key=$1
archive=$2
url=${3:-"https://…/$(basename "$archive")"}
case "$url" in https://*) ;; *) echo "The archive's address must be https: $url" >&2; exit 2 ;; esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Ed25519 signs the message itself (RFC 8032): the whole archive.
openssl pkeyutl -sign -inkey "$key" -rawin -in "$archive" -out "$scratch/signature"
openssl pkey -in "$key" -pubout -out "$scratch/public.pem"
# What goes out must check with the key's public half, as the app will check it.
openssl pkeyutl -verify -pubin -inkey "$scratch/public.pem" -rawin -in "$archive" -sigfile "$scratch/signature" >/dev/null

length=$(stat -c %s "$archive")
sha256=$(sha256sum "$archive" | cut -d' ' -f1)
signature=$(base64 -w0 <"$scratch/signature")
printf '<appcast:archive url="%s" length="%s" sha256="%s" ed25519="%s"/>\n' \
    "$(xml_attribute "$url")" "$length" "$sha256" "$signature"
if [ $# -eq 2 ]; then
    echo "Put the archive's https address in place of “…” in the url." >&2
fi
