#!/usr/bin/env bash
# Starts the calculator on a virtual X server, loads samples, opens "Опции" >
# "Спектр...", runs the forward transform at N = 1024 and saves a PNG of the
# spectrum window. Needs xdotool and imagemagick.
#   spectrum: two real tones (amplitudes 1 and 0.25 at 0.1 and 0.23 cycles per
#     sample, 4 blocks of 1024) through the flat-top window at 48 kHz, one-sided
#     amplitude in dB, with their peaks;
#   spectrogram: a real chirp from 0 to 0.5 cycles per sample over 64 blocks
#     of 1024, through the Hann window at 48 kHz.
# Usage: bash tools/screenshot-spectrum.sh [spectrum|spectrogram] [output.png]
#        (default docs/tornel-spectrum.png or docs/tornel-spectrogram.png; the
#        program from $TORNEL_BIN, or built into build/ when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-spectrum}
source tools/screenshot-common.sh "${2:-}" "docs/tornel-$kind.png"
samples=$(mktemp --suffix=.txt)
trap 'rm -f "$samples"' EXIT
/usr/bin/python3 -c '
import math, sys
if sys.argv[1] == "spectrum":
    for n in range(4096):
        x = math.sin(2 * math.pi * 0.1 * n) + 0.25 * math.sin(2 * math.pi * 0.23 * n)
        print("%.8f\t0" % x)
else:
    total = 65536
    for n in range(total):
        print("%.8f\t0" % math.sin(math.pi * 0.5 * n * n / total))' "$kind" >"$samples"

# Runs on the virtual display with the program as $1, the PNG as $2 and the
# samples as $3. Without a window manager a window takes the keyboard when it
# is clicked, and a dialog while the pointer is over it.
read -r -d '' shoot <<'SCRIPT' || true
point_at() {  # the pointer to (dx, dy) inside window $1; negative dy counts from the bottom
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local y=$(( $3 < 0 ? Y + HEIGHT + $3 : Y + $3 ))
    xdotool mousemove $((X + $2)) "$y" sleep 0.5
}
click_at() { point_at "$@"; xdotool click 1 sleep 0.5; }
"$1" &
pid=$!
main=$(timeout 30 xdotool search --sync --name '^ Tornel$' | head -1)
sleep 1
click_at "$main" 40 -17         # the block size label: the window takes the keyboard
xdotool key ctrl+o
dialog=$(timeout 30 xdotool search --sync --name '^Открыть' | head -1)
point_at "$dialog" 100 20
xdotool type --delay 10 "$3"
xdotool key Return sleep 1
click_at "$main" 40 -17
# The block size list has the focus at start: 16 -> 1024 is six steps down.
xdotool key Down Down Down Down Down Down sleep 0.5
click_at "$main" 72 9           # "Опции"; its last item is "Спектр..."
xdotool key Up sleep 0.3 key Return
plot=$(timeout 30 xdotool search --sync --name '^Спектр$' | head -1)
xdotool windowmove "$plot" 1100 0 sleep 1
click_at "$main" 720 -17        # the calculate button
sleep 2
# The spectrum window's keyboard starts at the view; the controls follow in
# order: block, average, quantity, dB, one-sided, window, sample rate.
click_at "$plot" 10 -8
if [[ $4 == spectrum ]]; then
    xdotool key Tab Tab Tab Down Tab space Tab space Tab Down Down Down Down sleep 0.5
else
    xdotool key Down Down sleep 0.5 key Tab Tab space Tab Down sleep 0.5
fi
xdotool key Tab sleep 0.3 type "48000"
xdotool key Tab sleep 1
xdotool mousemove 0 1300 sleep 1
import -window "$plot" "$2"
kill "$pid"
wait "$pid" 2>/dev/null || true
SCRIPT
xvfb-run -a -s "-screen 0 2000x1400x24 -dpi 96" bash -c "$shoot" screenshot "$bin" "$out" "$samples" "$kind"
echo "Saved $out"
