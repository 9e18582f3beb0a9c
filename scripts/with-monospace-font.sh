#!/usr/bin/env bash
# Runs a command with another of Debian's usual fonts as the default monospace font, for it and
# its children only (a private fontconfig file): the window tests must hold whichever the
# machine has. A font that is not installed is taken from its Debian package, unpacked into a
# cache folder, without installing anything.
#
#   scripts/with-monospace-font.sh "Noto Sans Mono" ctest --test-dir build -L xvfb
#   (also "Liberation Mono", "DejaVu Sans Mono")
set -euo pipefail

if (($# < 2)); then
    echo "usage: $0 <font family> <command> [arguments…]" >&2
    exit 2
fi
family=$1
shift

cache=${XDG_CACHE_HOME:-$HOME/.cache}/vellumbry-fonts
fonts=()
if ! fc-list ":family=$family" family | grep -q .; then
    case "$family" in
    "Noto Sans Mono") package=fonts-noto-mono ;;
    "Liberation Mono") package=fonts-liberation ;;
    "DejaVu Sans Mono") package=fonts-dejavu-core ;;
    *)
        echo "$family is not installed, and no Debian package is known for it." >&2
        exit 2
        ;;
    esac
    if [ ! -d "$cache/$package" ]; then
        download=$(mktemp -d)
        chmod a+rwx "$download" # apt's download user writes there
        mkdir -p "$cache"
        (cd "$download" && apt-get download -q "$package" >/dev/null)
        dpkg-deb -x "$download"/"$package"_*.deb "$cache/$package.part"
        mv "$cache/$package.part" "$cache/$package"
        rm -rf "$download"
    fi
    fonts=("$cache/$package")
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
{
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    for folder in "${fonts[@]}"; do echo "  <dir>$folder</dir>"; done
    echo "  <cachedir>$scratch/cache</cachedir>"
    # Before the system's files, so that this family comes ahead of the one they prefer.
    echo "  <alias binding=\"strong\"><family>monospace</family><prefer><family>$family</family></prefer></alias>"
    echo '  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
    echo '</fontconfig>'
} >"$scratch/fonts.conf"
export FONTCONFIG_FILE="$scratch/fonts.conf"

chosen=$(fc-match -f '%{family[0]}' monospace)
if [ "$chosen" != "$family" ]; then
    echo "monospace is $chosen, not $family" >&2
    exit 1
fi
status=0
"$@" || status=$?
exit "$status"
