#!/usr/bin/env bash
# tornel-cli on a huge input: throughput, peak memory, and the same output
# bytes whether the text arrives from a file or through a pipe in small,
# irregular chunks.
# Usage: bench/huge_input.sh [MEGABYTES] [BUILD_DIR]   (default 1024 MB, build)
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-1024}
build=${2:-build}
cli="$build/cli/tornel-cli"
[[ -x "$cli" ]] || { echo "no $cli: build first (cmake --build $build)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tornel-huge.XXXXXX")
trap 'rm -rf "$work"' EXIT

lines=$((megabytes * 1000000 / 28))   # a generated line is about 28 bytes
python3 bench/make_samples.py "$lines" "$work/in.txt"
size=$(stat -c %s "$work/in.txt")
echo "input: $size bytes, $lines lines"

/usr/bin/time -f '%e %M' -o "$work/time" "$cli" -n 1024 "$work/in.txt" -o "$work/out-file.txt"
read -r seconds peak_kb < "$work/time"
printf 'file:  %.2f s, %.0f MB/s, peak memory %.1f MB\n' "$seconds" \
    "$(echo "$size / $seconds / 1000000" | bc -l)" "$(echo "$peak_kb / 1024" | bc -l)"

# Feed the same bytes in chunks of 1 to 97 bytes.
python3 - "$work/in.txt" <<'PY' | "$cli" -n 1024 -o "$work/out-pipe.txt"
import random, sys
rng = random.Random(7)
out = sys.stdout.buffer
with open(sys.argv[1], "rb") as f:
    while True:
        chunk = f.read(rng.randint(1, 97))
        if not chunk:
            break
        out.write(chunk)
        out.flush()
PY
if cmp -s "$work/out-file.txt" "$work/out-pipe.txt"; then
    echo "pipe in small chunks: identical output ($(stat -c %s "$work/out-file.txt") bytes)"
else
    echo "pipe in small chunks: OUTPUT DIFFERS"
    exit 1
fi
