#!/usr/bin/env bash
# Starts the calculator on a virtual X server and saves a PNG of its window.
# With xdotool installed it first fills the input pane from "Опции" and
# presses the calculate button, so that both panes show data; without it the
# picture shows the window as it starts.
# Usage: bash tools/screenshot.sh [output.png]   (default docs/tornel-window.png)
# The program is taken from $TORNEL_BIN, or built into build/ when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/screenshot-common.sh "${1:-}" docs/tornel-window.png

# Runs on the virtual display with the program as $1 and the PNG as $2.
read -r -d '' shoot <<'SCRIPT' || true
"$1" &
pid=$!
if command -v xdotool >/dev/null; then
    window=$(timeout 30 xdotool search --sync --name '^ Tornel$' | head -1)
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # "Опции", its first item (the ramp in Re), then the calculate button.
    xdotool mousemove $((X + 72)) $((Y + 9)) click 1 sleep 0.5 key Down Return sleep 0.5
    xdotool mousemove $((X + WIDTH - 55)) $((Y + HEIGHT - 17)) click 1 sleep 0.5
    xdotool mousemove $((X + WIDTH + 50)) $((Y + HEIGHT + 50)) sleep 0.5
else
    sleep 3
fi
import -window root "$2.full.png"
kill "$pid"
wait "$pid" 2>/dev/null || true
# Cut the window out of the black root window.
convert "$2.full.png" -trim +repage "$2"
rm -f "$2.full.png"
SCRIPT
xvfb-run -a -s "-screen 0 1024x600x24 -dpi 96" bash -c "$shoot" screenshot "$bin" "$out"
echo "Saved $out"
