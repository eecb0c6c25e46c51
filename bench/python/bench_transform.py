"""tornel.transform beside numpy.fft.fft, in one process, alternated.

2^20 complex samples in blocks of 1024: the single-precision engine on each
vector path this processor has, the double-precision engine, and numpy's
fft of the same array reshaped; then the time of one call on one small
block. Prints the median of each and its ratio to numpy's.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/bench_transform.py [ROUNDS]
"""
import statistics
import sys
import time

import numpy as np

import tornel

SAMPLES = 1 << 20
BLOCK = 1024
ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 15


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def calls_in_a_row(call, repeat):
    for _ in range(repeat):
        call()


def on_path(path, call):
    def run():
        tornel._use_vector_path(path)
        return call()
    return run


def main():
    rng = np.random.default_rng(1)
    x = rng.standard_normal(SAMPLES) + 1j * rng.standard_normal(SAMPLES)
    blocks = x.reshape(-1, BLOCK)
    paths = []
    for path in ("avx512", "avx2", "x87"):
        try:
            tornel._use_vector_path(path)
            paths.append(path)
        except ValueError:
            pass  # not on this processor or build
    single = lambda: tornel.transform(x, BLOCK)
    cases = {f"single, {path} path": on_path(path, single) for path in paths}
    cases["double"] = lambda: tornel.transform(x, BLOCK, engine="double")
    cases["numpy.fft.fft"] = lambda: np.fft.fft(blocks)

    times = {name: [] for name in cases}
    for call in cases.values():
        call()  # warm up: tables, pages, caches
    for _ in range(ROUNDS):
        for name, call in cases.items():
            times[name].append(timed(call))
    base = statistics.median(times["numpy.fft.fft"])
    print(f"{SAMPLES} complex samples in blocks of {BLOCK}, median of {ROUNDS} alternated rounds")
    for name, values in times.items():
        median = statistics.median(values)
        print(f"  {name:22s} {median * 1e3:8.2f} ms   {median / base:5.2f} x numpy")

    small = np.arange(16) * (1 + 1j)
    tornel._use_vector_path(paths[0])
    calls = {
        "tornel.transform(16)": lambda: tornel.transform(small, 16),
        "tornel.transform(16, double)": lambda: tornel.transform(small, 16, engine="double"),
        "numpy.fft.fft(16)": lambda: np.fft.fft(small),
    }
    repeat = 50000
    print(f"one block of 16 samples, best of 7 runs of {repeat} calls")
    for name, call in calls.items():
        best = min(timed(lambda: calls_in_a_row(call, repeat)) for _ in range(7))
        print(f"  {name:28s} {best / repeat * 1e6:6.2f} us per call")


main()
