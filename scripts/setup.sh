#!/usr/bin/env bash
# Installs what building, running and testing Vellumbry needs on Debian 12, and nothing twice.
# The one package list of the project; `make run`, `make test` and `make bench` all call this.
# With --no-peers the test peers from npm are left out: the app alone does not need them.
set -euo pipefail
peers=true
[ "${1:-}" = "--no-peers" ] && peers=false

packages=(
    # build
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
    # Kit libraries
    libyaml-dev libicu-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libfmt-dev
    libboost-dev libsecret-1-dev libjavascriptcoregtk-4.1-dev media-types
    # app
    qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-image-formats-plugins desktop-file-utils fonts-dejavu-core
    libxcb1-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev rapidjson-dev wrk hey
    dbus dbus-x11 gnome-keyring curl zip unzip python3
    # a German desktop for the tests of the windows' language: the locale sources localedef reads
    locales
    # window tests: a virtual display, real key presses and clicks, a tray host
    xvfb xauth xdotool trayer
    # the screen reader's view of the windows: the AT-SPI bus and its Python bindings
    at-spi2-core gir1.2-atspi-2.0 python3-gi
    # peers of the cURL writer and the code snippets
    httpie python3-requests
    # a real HTTP peer for the transport tests
    python3-httpbin gunicorn
)
# Node.js and npm may come from elsewhere than Debian (a newer nodejs bundles npm);
# take Debian's only when there is none.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Test-only peers from npm, pinned by their committed lockfiles.
$peers || exit 0
root=$(cd "$(dirname "$0")/.." && pwd)
for peer in "$root"/tests/peers/*/; do
    [ -f "$peer/package-lock.json" ] || continue
    if [ ! -d "$peer/node_modules" ] || [ "$peer/package-lock.json" -nt "$peer/node_modules/.package-lock.json" ]; then
        (cd "$peer" && npm ci --no-audit --no-fund --loglevel=error)
    fi
done
