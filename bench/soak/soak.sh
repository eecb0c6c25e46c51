#!/usr/bin/env bash
# Soak: a deterministic sample stream of GB gigabytes (10^9 bytes), made on
# the fly by soak_samples and never stored, through `tornel-cli -j 2` and
# then the same stream through `tornel-cli -j 1`. Reports, for each, the
# bytes in and out, the throughput, the CPU time and the peak memory of
# tornel-cli, and the SHA-256 of its output (hashed as it streams, never
# stored); the two must be equal.
# Usage: bench/soak/soak.sh [GB] [BUILD_DIR] [tornel-cli options...]
#        (default 10 GB, build-bench, -n 1024)
set -euo pipefail
cd "$(dirname "$0")/../.."
gigabytes=${1:-10}
build=${2:-build-bench}
shift $(($# > 2 ? 2 : $#))
options=("$@")
[[ ${#options[@]} -gt 0 ]] || options=(-n 1024)
cli="$build/cli/tornel-cli"
generator="$build/bench/soak/soak_samples"
for program in "$cli" "$generator"; do
    [[ -x "$program" ]] || { echo "no $program: build first (cmake --build $build)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tornel-soak.XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes=$((gigabytes * 1000000000))

# OpenSSL's SHA-256 is several times faster than coreutils' where the
# processor has SHA instructions; both print the same digest.
hash_stream() {
    if command -v openssl >/dev/null; then
        openssl dgst -sha256 -r | cut -d' ' -f1
    else
        sha256sum | cut -d' ' -f1
    fi
}

echo "stream: $bytes bytes, tornel-cli ${options[*]}"
for jobs in 2 1; do
    mkfifo "$work/out-$jobs"
    hash_stream <"$work/out-$jobs" >"$work/sum-$jobs" &
    "$generator" "$bytes" |
        /usr/bin/time -f '%e %U %S %M' -o "$work/time-$jobs" "$cli" -j "$jobs" "${options[@]}" |
        tee "$work/out-$jobs" | wc -c >"$work/bytes-$jobs"
    wait
    read -r seconds user system peak_kb <"$work/time-$jobs"
    printf -- '-j %s: %s bytes out in %.1f s, %.0f MB/s in, CPU %.1f s, peak memory %.1f MB, sha256 %s\n' \
        "$jobs" "$(cat "$work/bytes-$jobs")" "$seconds" "$(echo "$bytes / $seconds / 1000000" | bc -l)" \
        "$(echo "$user + $system" | bc -l)" "$(echo "$peak_kb / 1024" | bc -l)" "$(cat "$work/sum-$jobs")"
done
if [[ "$(cat "$work/sum-2")" == "$(cat "$work/sum-1")" ]]; then
    echo "outputs identical"
else
    echo "OUTPUTS DIFFER"
    exit 1
fi
