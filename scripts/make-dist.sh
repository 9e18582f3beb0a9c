#!/usr/bin/env bash
# Makes the release archive from a build: the tree `make install` lays out (the program stripped),
# as dist/vellumbry-<version>-linux-<machine>.tar.gz, and prints its path, length and SHA-256.
# The updater installs exactly such an archive, once it is signed (scripts/sign-update.sh).
#
#   scripts/make-dist.sh BUILD OUT
set -euo pipefail
build=$1
out=$2
version=$(sed -n 's/^VELLUMBRY_APP_VERSION:STRING=//p' "$build/CMakeCache.txt")
archive="$out/vellumbry-$version-linux-$(uname -m).tar.gz"

mkdir -p "$out"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cmake --install "$build" --prefix "$tree" --strip >/dev/null
# Files and folders only, owned by nobody in particular, in a stable order.
tar --format=pax --owner=0 --group=0 --numeric-owner --sort=name --mtime=@0 -C "$tree" -czf "$archive" .

echo "$archive"
echo "length $(stat -c %s "$archive")"
echo "sha256 $(sha256sum "$archive" | cut -d' ' -f1)"
