#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs them.
#   fuzz/run.sh smoke [BUILD_DIR]        each target on its seed corpus plus 20 s
#   fuzz/run.sh long SECONDS [TARGET]    a long run of one target (or all, one
#                                        after the other), growing fuzz/corpus-run/
# Findings are written to the current directory as crash-*/leak-*/timeout-*.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:-smoke}
build=${BUILD_DIR:-$here/../build-fuzz}
[[ "$mode" == smoke && -n "${2:-}" ]] && build=$2
targets=(run convert format comma parallel spectrum text_file)

# Without clang and libFuzzer there is nothing to run: 77 tells CTest "skipped".
if ! command -v clang++ >/dev/null ||
   ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
    echo "clang++ with libFuzzer not found: fuzz targets skipped"
    exit 77
fi

CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
case "$mode" in
smoke)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    for t in "${targets[@]}"; do
        echo "== fuzz_$t"
        mkdir "$scratch/$t"
        # New inputs go to the scratch folder; the seed corpus stays as committed.
        if ! "$build/fuzz_$t" -max_total_time=20 -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 "$scratch/$t" "$here/corpus/$t" >"$scratch/$t.log" 2>&1; then
            tail -n 40 "$scratch/$t.log"
            exit 1
        fi
        grep -E 'stat::number_of_executed_units|DONE' "$scratch/$t.log" | tail -2
    done
    ;;
long)
    seconds=${2:?seconds}
    only=${3:-}
    for t in "${targets[@]}"; do
        [[ -n "$only" && "$only" != "$t" ]] && continue
        mkdir -p "$here/corpus-run/$t"
        "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 "$here/corpus-run/$t" "$here/corpus/$t"
    done
    ;;
*)
    echo "usage: fuzz/run.sh smoke [BUILD_DIR] | long SECONDS [TARGET]" >&2
    exit 2
    ;;
esac
