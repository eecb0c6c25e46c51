#!/usr/bin/env bash
# Starts the calculator on a virtual X server and saves a PNG of its window.
# Usage: bash tools/screenshot.sh [output.png]   (default docs/tornel-window.png)
# The program is taken from $TORNEL_BIN, or built into build/ when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/tornel-window.png}")
bin=$(realpath -m "${TORNEL_BIN:-build/app/window/tornel}")
if [[ ! -x "$bin" ]]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTORNEL_BENCH=OFF >/dev/null
    cmake --build build -j2 --target tornel
fi
mkdir -p "$(dirname "$out")"

# Runs on the virtual display: start the window, wait until it is mapped,
# grab the screen and cut the window out of the black root window.
shoot='
    "$0" &
    pid=$!
    for _ in $(seq 50); do
        xwininfo -root -tree 2>/dev/null | grep -q "\" Tornel\"" && break
        sleep 0.2
    done
    sleep 1
    import -window root "$1.full.png"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    convert "$1.full.png" -trim +repage "$1"
    rm -f "$1.full.png"
'
xvfb-run -a -s "-screen 0 1024x600x24 -dpi 96" bash -c "$shoot" "$bin" "$out"
echo "Saved $out"
