#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, with Qt on X11, and stops the display when
# the command ends. Window tests and benchmarks use it for real key presses and clicks (xdotool)
# and for screenshots; every run gets a fresh, empty display with no window manager.
#
#   scripts/with-xvfb.sh <command> [arguments…]
#
# With VELLUMBRY_XVFB_FBDIR set to a folder, the display's picture is also kept there as the
# file Xvfb_screen0 (XWD format), for a script to read what the screen shows.
# VELLUMBRY_XVFB_SCREEN gives the screen's size and depth as Xvfb takes it (default
# 1600x1000x24), for tests of what a small laptop screen shows (1280x720x24).
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 <command> [arguments…]" >&2
    exit 2
fi

scratch=$(mktemp -d)
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# A cookie of our own, so that only this run's programs may talk to the display. Xvfb picks the
# display number only once it runs, so the entry matches any display (family wild, no number).
export XAUTHORITY="$scratch/Xauthority"
touch "$XAUTHORITY"
cookie=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
echo "ffff 0000  0000  0012 $(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n') 0010 $cookie" |
    xauth -q -f "$XAUTHORITY" nmerge -

# Xvfb picks a free display number itself and writes it to the descriptor we give it. The file
# is there before Xvfb starts: the background job opens it only once it is scheduled.
: >"$scratch/display"
framebuffer=()
if [ -n "${VELLUMBRY_XVFB_FBDIR:-}" ]; then framebuffer=(-fbdir "$VELLUMBRY_XVFB_FBDIR"); fi
screen="${VELLUMBRY_XVFB_SCREEN:-1600x1000x24}"
if ! [[ "$screen" =~ ^[0-9]+x[0-9]+x[0-9]+$ ]]; then
    echo "VELLUMBRY_XVFB_SCREEN must look like 1280x720x24, not: $screen" >&2
    exit 2
fi
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$XAUTHORITY" "${framebuffer[@]}" 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!

display=""
for _ in $(seq 1 100); do
    display=$(tr -d '[:space:]' <"$scratch/display")
    [ -n "$display" ] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    sleep 0.1
done
if [ -z "$display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# The command runs as a child, not through exec, so that the display is stopped after it.
status=0
"$@" || status=$?
exit "$status"
