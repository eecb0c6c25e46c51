#!/usr/bin/env bash
# Times tornel-cli end to end on 2^20 sample lines at N = 1024 beside the same
# job done by numpy (loadtxt, fft per block, savetxt with "%1.8f"), in one run.
# Usage: bench/cli_vs_numpy.sh [BUILD_DIR]   (a Release build; default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli="$build/cli/tornel-cli"
[[ -x "$cli" ]] || { echo "no $cli: build first (cmake --build $build)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lines=$((1 << 20))
python3 bench/make_samples.py "$lines" "$work/in.txt"
size=$(stat -c %s "$work/in.txt")

seconds() { local t0 t1; t0=$(date +%s.%N); "$@"; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }

cli_time=$(seconds "$cli" -n 1024 "$work/in.txt" -o "$work/cli.txt")
printf 'tornel-cli: %.3f s  (%.0f MB/s of input, %d lines)\n' "$cli_time" \
    "$(echo "$size / $cli_time / 1000000" | bc -l)" "$lines"

if /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
    numpy_time=$(seconds /usr/bin/python3 - "$work/in.txt" "$work/numpy.txt" <<'PY'
import sys
import numpy as np
data = np.loadtxt(sys.argv[1], delimiter="\t")
samples = data[:, 0] + 1j * data[:, 1]
blocks = samples[: len(samples) // 1024 * 1024].reshape(-1, 1024)
result = np.fft.fft(blocks, axis=1).reshape(-1)
np.savetxt(sys.argv[2], np.column_stack([result.real, result.imag]), fmt="%1.8f",
           delimiter="\t", newline="\r\n")
PY
)
    printf 'numpy:      %.3f s\n' "$numpy_time"
    printf 'ratio:      tornel-cli is %.1f times faster\n' "$(echo "$numpy_time / $cli_time" | bc -l)"
else
    echo "numpy not installed (apt-get install python3-numpy): peer skipped"
fi
