#!/usr/bin/env bash
# The README's recipe for GNU parallel: a one-sample-per-line file cut into
# parts of whole blocks (-L N lines per record), tornel-cli on each part,
# the outputs kept in order (-k): the same bytes as one run.
# Usage: parallel_recipe.sh TORNEL_CLI
set -euo pipefail
cli=$1
command -v parallel >/dev/null || { echo "GNU parallel not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 20000 samples with CR LF line breaks and a last incomplete block.
awk 'BEGIN { srand(3); for (i = 0; i < 20000; i++)
             printf "%.8f\t%.8f\r\n", rand() * 2000 - 1000, rand() * 2000 - 1000 }' >"$work/in.txt"
for n in 64 1024; do
    "$cli" -n "$n" "$work/in.txt" >"$work/one.txt"
    parallel --will-cite --pipe -L "$n" --block 64k -k -j 2 "$cli" -j 1 -n "$n" \
        <"$work/in.txt" >"$work/parts.txt"
    cmp "$work/one.txt" "$work/parts.txt"
    [[ -s "$work/one.txt" ]]
done
echo "recipe gives the same bytes"
