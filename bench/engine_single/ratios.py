#!/usr/bin/env python3
"""Prints the AsmFFT benchmark as a table of times and ratios to the peers.

Usage: bench_asm_fft --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
           --benchmark_min_time=0.05 --benchmark_format=json > run.json
       ratios.py [--cpu] run.json
With repetitions it uses the fastest one of each benchmark, which other load
on the machine disturbs least. --cpu compares CPU time instead of real time,
steadier on a machine busy with other work.
"""
import json
import sys
from collections import defaultdict


def load(path, field):
    """(engine, variant) -> {n: ns}, from the "min" aggregates if there are any."""
    benches = json.load(open(path))["benchmarks"]
    chosen = [b for b in benches if b.get("aggregate_name") == "min"]
    if not chosen:
        chosen = [b for b in benches if b.get("run_type") != "aggregate"]
    times = defaultdict(dict)
    for bench in chosen:
        engine, variant, n = bench["run_name"].split("/")
        times[(engine, variant)][int(n)] = bench[field]
    return times


def main():
    field = "cpu_time" if "--cpu" in sys.argv else "real_time"
    times = load([a for a in sys.argv[1:] if a != "--cpu"][0], field)
    for direction in ("forward", "inverse"):
        kiss = times.get(("KissFFT", direction), {})
        fftw = times.get(("FFTW", direction), {})
        for engine in ("AsmFFT", "AsmFFTAvx2", "AsmFFTAvx512"):
            asm = times.get((engine, direction), {})
            reordered = times.get((engine, direction + "_reorder"), {})
            if not asm:
                continue
            print(f"\n{engine} {direction}: ns per transform; ratios are its time / peer time")
            print(f"{'N':>6} {'time':>10} {'+reorder':>10} {'KissFFT':>10} {'FFTW':>9}"
                  f" {'/Kiss':>6} {'+r/Kiss':>7} {'/FFTW':>6}")
            for n in sorted(asm):
                row = f"{n:>6} {asm[n]:>10.1f} {reordered[n]:>10.1f}"
                row += f" {kiss[n]:>10.1f}" if n in kiss else f" {'-':>10}"
                row += f" {fftw[n]:>9.1f}" if n in fftw else f" {'-':>9}"
                if n in kiss:
                    row += f" {asm[n] / kiss[n]:>6.2f} {reordered[n] / kiss[n]:>7.2f}"
                if n in fftw:
                    row += f" {asm[n] / fftw[n]:>6.1f}"
                print(row)

if __name__ == "__main__":
    main()
