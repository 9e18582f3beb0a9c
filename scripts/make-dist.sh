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
trap 'rm -rf "$tree" "$tree.top" "$archive.partial"' EXIT
cmake --install "$build" --prefix "$tree" --strip >/dev/null
# Files and folders only, owned by nobody in particular, readable by all, in a stable order and
# dated when the program was built. The tree's own folder has no entry: unpacked by hand
# (`sudo tar -xzf … -C /usr/local`), the archive leaves the folder it lands in as it was.
# The same tree makes the same bytes, so that an archive packed again after it was signed still
# matches its signature: the pax headers carry neither the times of the copy just installed
# (atime, ctime) nor tar's process number, and gzip records no name or time of its own.
built=$(stat -c %Y "$build/VellumbryApp/vellumbry")
find "$tree" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort >"$tree.top"
tar --format=pax --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime \
    --owner=0 --group=0 --numeric-owner --sort=name --mtime=@"$built" --mode=u+rwX,go+rX,go-w \
    -C "$tree" -cf - --verbatim-files-from -T "$tree.top" | gzip -n >"$archive.partial"
mv "$archive.partial" "$archive"

echo "$archive"
echo "length $(stat -c %s "$archive")"
echo "sha256 $(sha256sum "$archive" | cut -d' ' -f1)"
