#!/usr/bin/env bash
# A release as its maker makes it, step by step, without building the program: the Makefile
# configures it with an Ed25519 key made with openssl (its public half printed by
# scripts/sign-update.sh), a version and a feed; scripts/make-dist.sh packs the tree a stand-in
# build installs. No compiler is started, so the whole test takes a few seconds.
#
#   tests/release/release.sh SOURCE
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The Makefile as a release maker runs it, not as the make that may be running this test.
run_make() {
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$source_dir" "$@"
}

# What a build was configured with, as the program will carry it.
setting() { # BUILD NAME
    sed -n "s/^inline constexpr [a-z* ]* $2 = \"\\(.*\\)\";$/\\1/p" \
        "$1/update-banner/generated/UpdateBuildSettings.h"
}

expect_setting() { # BUILD NAME VALUE WHAT
    local found
    found=$(setting "$1" "$2")
    [ "$found" = "$3" ] || fail "$4: $2 is \"$found\", not \"$3\""
}

openssl genpkey -algorithm ed25519 -out "$scratch/update-key.pem" 2>/dev/null
key=$(bash "$source_dir/scripts/sign-update.sh" --public-key "$scratch/update-key.pem")
feed=https://updates.example.org/vellumbry/appcast.xml

# A release with a real key and a version.
if run_make dist-configure DIST_BUILD="$scratch/dist" VERSION=1.2.3 UPDATE_FEED="$feed" \
    UPDATE_PUBLIC_KEY="$key" >"$scratch/dist.log" 2>&1; then
    expect_setting "$scratch/dist" publicKey "$key" "the release"
    expect_setting "$scratch/dist" feed "$feed" "the release"
    expect_setting "$scratch/dist" appVersion 1.2.3 "the release"
    # The installed tree says which version it is; the archive is named after the cache's version.
    [ "$(cat "$scratch/dist/VellumbryApp/shell/version" 2>/dev/null)" = 1.2.3 ] \
        || fail "the release's tree doesn't carry version 1.2.3"
    grep -qx "share/vellumbry/version" "$scratch/dist/VellumbryApp/shell/installed-files" \
        || fail "the release's list of files doesn't name its version file"
else
    fail "a release with a real key could not be configured:"
    cat "$scratch/dist.log" >&2
fi

# The next release in the same build folder takes its own version, and a build given no feed
# has none, whatever the folder held before.
if run_make dist-configure DIST_BUILD="$scratch/dist" VERSION=1.2.4 UPDATE_FEED="$feed" \
    UPDATE_PUBLIC_KEY="$key" >"$scratch/again.log" 2>&1; then
    expect_setting "$scratch/dist" appVersion 1.2.4 "the next release in the same folder"
    grep -qx "VELLUMBRY_APP_VERSION:STRING=1.2.4" "$scratch/dist/CMakeCache.txt" \
        || fail "the next release's archive would be named after another version"
else
    fail "the next release could not be configured:"
    cat "$scratch/again.log" >&2
fi

# A release names its version.
if run_make dist-configure DIST_BUILD="$scratch/dist" UPDATE_FEED="$feed" UPDATE_PUBLIC_KEY="$key" \
    >"$scratch/unnamed.log" 2>&1; then
    fail "a release without VERSION was configured"
elif ! grep -q "VERSION=" "$scratch/unnamed.log"; then
    fail "a release without VERSION doesn't say how to give it:"
    cat "$scratch/unnamed.log" >&2
fi

# A release names its feed and its key, or says on purpose that it goes without: a copy of a
# release that left them out by mistake would never update again.
while IFS='|' read -r what feed_given key_given; do
    if run_make dist-configure DIST_BUILD="$scratch/dist" VERSION=1.2.5 ${feed_given:+UPDATE_FEED="$feed_given"} \
        ${key_given:+UPDATE_PUBLIC_KEY="$key_given"} >"$scratch/unfed.log" 2>&1; then
        fail "a release $what was configured"
    elif ! grep "UPDATE_PUBLIC_KEY=none" "$scratch/unfed.log" | grep -q "UPDATE_FEED=none"; then
        fail "a release $what is refused without a one-line hint:"
        cat "$scratch/unfed.log" >&2
    fi
done <<CASES
without a feed or a key||
with a key but no feed||$key
with a feed but no key|$feed|
CASES
while IFS='|' read -r what feed_given key_given feed_set key_set; do
    if run_make dist-configure DIST_BUILD="$scratch/dist" VERSION=1.2.5 UPDATE_FEED="$feed_given" \
        UPDATE_PUBLIC_KEY="$key_given" >"$scratch/none.log" 2>&1; then
        expect_setting "$scratch/dist" feed "$feed_set" "a release $what"
        expect_setting "$scratch/dist" publicKey "$key_set" "a release $what"
    else
        fail "a release $what could not be configured:"
        cat "$scratch/none.log" >&2
    fi
done <<CASES
that says it has no feed (and so needs no key)|none|||
that says it has no key|$feed|none|$feed|
CASES

# Anything but the 32 bytes of a key is refused, with the reason.
short_key=$(head -c 31 /dev/zero | base64 -w0)
if run_make dist-configure DIST_BUILD="$scratch/dist" VERSION=1.2.5 UPDATE_FEED="$feed" UPDATE_PUBLIC_KEY="$short_key" \
    >"$scratch/short.log" 2>&1; then
    fail "a 31-byte key was taken"
elif ! grep -q "must be the Base64 of a 32-byte Ed25519" "$scratch/short.log"; then
    fail "a 31-byte key is refused without the reason:"
    cat "$scratch/short.log" >&2
fi

# The program `make install` installs takes the same settings, and without them has none.
if run_make app-configure APP_BUILD="$scratch/app" VERSION=1.2.3 >"$scratch/app.log" 2>&1; then
    expect_setting "$scratch/app" feed "" "the installed program without a feed"
else
    fail "the installed program could not be configured without a feed and a key:"
    cat "$scratch/app.log" >&2
fi
if run_make app-configure APP_BUILD="$scratch/app" VERSION=1.2.3 UPDATE_FEED="$feed" \
    UPDATE_PUBLIC_KEY="$key" >"$scratch/app.log" 2>&1; then
    expect_setting "$scratch/app" publicKey "$key" "the installed program"
    expect_setting "$scratch/app" feed "$feed" "the installed program"
    expect_setting "$scratch/app" appVersion 1.2.3 "the installed program"
else
    fail "the installed program could not be configured with a feed and a key:"
    cat "$scratch/app.log" >&2
fi

# The archive of a build's tree, unpacked by hand where it lands: it leaves that folder as it was.
build="$scratch/packed-build"
mkdir -p "$build/VellumbryApp"
echo "VELLUMBRY_APP_VERSION:STRING=1.2.3" >"$build/CMakeCache.txt"
printf '#!/bin/sh\n' >"$build/VellumbryApp/vellumbry"
echo 1.2.3 >"$build/version"
touch -d @1700000000 "$build/VellumbryApp/vellumbry"
cat >"$build/cmake_install.cmake" <<INSTALL
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/bin" TYPE PROGRAM FILES "$build/VellumbryApp/vellumbry")
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/share/vellumbry" TYPE FILE FILES "$build/version")
INSTALL
if (umask 077 && bash "$source_dir/scripts/make-dist.sh" "$build" "$scratch/out" >"$scratch/pack.log" 2>&1); then
    archive="$scratch/out/vellumbry-1.2.3-linux-$(uname -m).tar.gz"
    listing=$(TZ=UTC tar --full-time -tvzf "$archive")
    if grep -qE ' \./?$' <<<"$listing"; then
        fail "the archive has an entry for the folder it is unpacked into:"$'\n'"$listing"
    fi
    grep -q '^drwxr-xr-x .* 2023-11-14 .* bin/$' <<<"$listing" \
        || fail "the archive's folders are not open to all and dated when the program was built:"$'\n'"$listing"
    grep -q '^-rwxr-xr-x .* 2023-11-14 .* bin/vellumbry$' <<<"$listing" \
        || fail "the archive's program is not as built:"$'\n'"$listing"
    # Its own mode and no date from the archive (new entries in it date it now).
    mkdir -m 0755 "$scratch/usr-local"
    tar -xzf "$archive" -C "$scratch/usr-local"
    landed=$(stat -c '%a %Y' "$scratch/usr-local")
    [ "${landed% *}" = 755 ] && [ "${landed#* }" != 1700000000 ] \
        || fail "unpacking the archive changed the folder it landed in: mode and date $landed"
    # Packed again from the same build, later and by another process, it is the same bytes: the
    # archive signed before is the one published after.
    if bash "$source_dir/scripts/make-dist.sh" "$build" "$scratch/again" >"$scratch/pack-again.log" 2>&1; then
        cmp -s "$archive" "$scratch/again/$(basename "$archive")" \
            || fail "the same build packed twice gives two archives:"$'\n'"$(cmp -l "$archive" \
                "$scratch/again/$(basename "$archive")" | head -5)"
    else
        fail "the archive could not be made again:"
        cat "$scratch/pack-again.log" >&2
    fi
else
    fail "the archive could not be made:"
    cat "$scratch/pack.log" >&2
fi

[ "$failures" -eq 0 ] || exit 1
echo "a release configures with a real key, its version and its feed, and packs its tree"
