#!/usr/bin/env bash
# Makes the README's picture of the main window again: runs the real app from a build folder on a
# virtual display (scripts/with-xvfb.sh), in a home of its own, against a small JSON API it starts
# on 127.0.0.1; sends the shown request with Ctrl+Return and saves the window, once the response
# is in and the window holds still, as a PNG.
#
#   scripts/screenshot.sh [build folder (build)] [picture (docs/main-window.png)]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--on-display" ]; then
    build=$(cd "${1:-$root/build}" && pwd)
    picture=$(realpath -m "${2:-$root/docs/main-window.png}")
    if [ ! -x "$build/VellumbryApp/vellumbry" ]; then
        echo "No $build/VellumbryApp/vellumbry: build it first (make app)." >&2
        exit 1
    fi
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/screen"
    VELLUMBRY_XVFB_FBDIR="$scratch/screen" bash "$root/scripts/with-keyring.sh" \
        bash "$root/scripts/with-xvfb.sh" bash "$0" --on-display "$build" "$picture" "$scratch"
    echo "$picture"
    exit 0
fi

# On the display, in the keyring's private session.
build=$2
picture=$3
scratch=$4
server_pid=""
app_pid=""
cleanup() {
    for pid in $app_pid $server_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

# A little API of users on a port of the system's choosing; each request it answers is logged.
python3 - "$scratch/port" "$scratch/requests" <<'PYTHON' &
import http.server, json, sys

port_file, log_file = sys.argv[1], sys.argv[2]
users = [
    {"id": 1, "name": "Ada Lovelace", "email": "ada@example.com", "roles": ["admin", "author"],
     "active": True, "address": {"city": "London", "postcode": "W1"}},
    {"id": 2, "name": "Grace Hopper", "email": "grace@example.com", "roles": ["author"], "active": True,
     "address": {"city": "Arlington", "postcode": "22201"}},
]

class API(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, status, value):
        body = json.dumps(value, indent=2).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)
        with open(log_file, "a") as log:
            log.write(f"{self.command} {self.path}\n")

    def do_GET(self):
        if self.path.rstrip("/") == "/users":
            return self.answer(200, users)
        for user in users:
            if self.path == f"/users/{user['id']}":
                return self.answer(200, user)
        self.answer(404, {"error": "not found"})

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), API)
with open(port_file + ".part", "w") as out:
    out.write(str(server.server_address[1]))
import os
os.rename(port_file + ".part", port_file)
server.serve_forever()
PYTHON
server_pid=$!
for _ in $(seq 1 100); do [ -s "$scratch/port" ] && break; sleep 0.1; done
port=$(cat "$scratch/port")

# The collection: a folder of YAML files, as a team would commit it.
collection="$scratch/Team API"
mkdir -p "$collection/Users"
cat >"$collection/opencollection.yml" <<YAML
opencollection: 1.0.0

info:
  name: Team API
YAML
cat >"$collection/Users/folder.yml" <<YAML
info:
  name: Users
  type: folder
  seq: 1

request:
  headers:
    - name: Accept
      value: application/json
YAML
request() { # file, name, seq, method, url
    cat >"$collection/Users/$1.yml" <<YAML
info:
  name: $2
  type: http
  seq: $3

http:
  method: $4
  url: $5
YAML
}
request "Get user" "Get user" 1 GET "http://127.0.0.1:$port/users/1"
request "List users" "List users" 2 GET "http://127.0.0.1:$port/users"
request "Delete user" "Delete user" 3 DELETE "http://127.0.0.1:$port/users/2"

export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$XDG_CONFIG_HOME/vellumbry" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
python3 -c 'import json, sys; print(json.dumps({"collectionBookmarks": [{"bookmark": sys.argv[1]}]}))' \
    "$collection" >"$XDG_CONFIG_HOME/vellumbry/settings.json"

"$build/VellumbryApp/vellumbry" >"$scratch/app.log" 2>&1 &
app_pid=$!

# The main window names the request it shows: "Get user — Team API — Vellumbry".
window=""
for _ in $(seq 1 300); do
    window=$(xdotool search --all --onlyvisible --pid "$app_pid" --name "^Get user" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    if ! kill -0 "$app_pid" 2>/dev/null; then
        cat "$scratch/app.log" >&2
        exit 1
    fi
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "The main window did not show the request." >&2
    exit 1
fi
xdotool windowmove "$window" 0 0 windowsize "$window" 1280 800 windowactivate "$window" 2>/dev/null ||
    xdotool windowfocus "$window"
xdotool key --window "$window" ctrl+Return
for _ in $(seq 1 300); do
    grep -q "GET /users/1" "$scratch/requests" 2>/dev/null && break
    sleep 0.2
done
if ! grep -q "GET /users/1" "$scratch/requests" 2>/dev/null; then
    echo "The request was not sent." >&2
    exit 1
fi
xdotool mousemove 1590 990 # off the window: the screen is larger

# The window's part of the screen, once two looks a second apart agree (the response drawn).
eval "$(xdotool getwindowgeometry --shell "$window")"
mkdir -p "$(dirname "$picture")"
python3 - "$scratch/screen/Xvfb_screen0" "$picture" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PYTHON'
import struct, sys, time, zlib

screen, picture = sys.argv[1], sys.argv[2]
left, top, width, height = map(int, sys.argv[3:7])

def crop():
    data = open(screen, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, bits_per_pixel, bytes_per_line, ncolors = header[0], header[11], header[12], header[19]
    screen_width, screen_height, byte_order = header[4], header[5], header[7]
    assert bits_per_pixel == 32 and byte_order == 0, "a 24-bit display in LSB order"
    start = header_size + 12 * ncolors
    w, h = min(width, screen_width - left), min(height, screen_height - top)
    rows = []
    for y in range(top, top + h):
        line = data[start + y * bytes_per_line + 4 * left : start + y * bytes_per_line + 4 * (left + w)]
        rgb = bytearray(3 * w)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(b"\0" + bytes(rgb))
    return w, h, b"".join(rows)

def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

last = None
for _ in range(60):
    now = crop()
    if now == last:
        break
    last = now
    time.sleep(1)
w, h, rows = now
with open(picture, "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n")
    out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
    out.write(chunk(b"IDAT", zlib.compress(rows, 9)))
    out.write(chunk(b"IEND", b""))
PYTHON
